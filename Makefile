# The two commands of the README, and make release. Each installs what is missing first, then
# builds incrementally.
#
# Every step runs through scripts/step: its output goes to build/logs/<step>.log and the
# screen gets one line per step, or the log's tail when the step fails. A new target adds
# its steps the same way:  @$(STEP) <name> <command...>   (--show to let its output through
# instead of the one line, --summary REGEX to add a line of the log to the step's one line).
PRESETS := host host-asan win32 win64
PYTHON := python3
# Debian's Python, which has the python3-* packages (pefile); `python3` may be another one.
DEBIAN_PYTHON := /usr/bin/python3
STEP := scripts/step
MAKEFLAGS += --no-print-directory
BENCH_RUNS ?= 5
BENCH_MIB ?= 1024
BENCH = $(PYTHON) tests/bench/bench.py --build-dirs build/win32 build/win64 --host-build build/host

.PHONY: test demo deps style format build target-deps unit release-tests release e2e clean fuzz fuzz-short \
        bench bench-smoke mutate $(addprefix build-,$(PRESETS))

test: deps style build target-deps unit fuzz-short release-tests e2e bench-smoke

demo: deps build-win32 build-win64
	@$(STEP) --show demo $(PYTHON) tests/e2e/demo.py --build-dirs build/win32 build/win64 --out build/demo

deps:
	@scripts/install-deps.sh

# One style: clang-format for the C++ (.clang-format), pycodestyle and pyflakes for the Python.
# The check names each file out of style; `make format` fixes the C++. The list of planted
# faults must still fit the code, so that a reformat or a change cannot quietly retire them.
style: deps
	@$(STEP) --summary '^style:' style scripts/style.sh check
	@$(STEP) --summary '^mutate list:' mutate-list $(PYTHON) tests/mutate/mutate.py --check-list

format: deps
	@scripts/style.sh format

build: $(addprefix build-,$(PRESETS))

# A static pattern rule: make skips implicit rules for phony targets.
$(addprefix build-,$(PRESETS)): build-%:
	@$(STEP) build-$* sh -c 'cmake --preset $* && cmake --build --preset $*'

# Every target builds alone, in any order: each file a target needs from another target's rules
# comes from a target it depends on, read off each preset's generated Makefiles. A build that
# passed only because make happened to run another target first fails here every time.
# (tests/build/build_each_alone.sh is the slow, direct proof of the same.)
target-deps: build
	@$(STEP) --summary '^Ran ' target-deps-tests $(PYTHON) tests/build/test_check_target_deps.py
	@$(STEP) target-deps $(PYTHON) tests/build/check_target_deps.py $(addprefix build/,$(PRESETS))

unit: build-host build-host-asan
	@$(STEP) --summary 'tests passed' unit-host ctest --preset host --no-tests=error
	@$(STEP) --summary 'tests passed' unit-host-asan ctest --preset host-asan --no-tests=error

# The release checks on both builds (pefile's reading, pev's, the stack guard in the objects),
# the checker's own tests, and the release itself: clean builds compared byte for byte, signing
# with a key on a software token and a local time-stamping authority, verification, files
# signed elsewhere checked against the build, the zip.
release-tests: build-win32 build-win64
	@$(STEP) check-exe-win32 $(DEBIAN_PYTHON) tests/release/check_exe.py build/win32/Updater.exe
	@$(STEP) check-exe-win64 $(DEBIAN_PYTHON) tests/release/check_exe.py build/win64/Updater.exe
	@$(STEP) check-pev-win32 $(DEBIAN_PYTHON) tests/release/check_pev.py build/win32/Updater.exe
	@$(STEP) check-pev-win64 $(DEBIAN_PYTHON) tests/release/check_pev.py build/win64/Updater.exe
	@$(STEP) check-stack-guard-win32 $(DEBIAN_PYTHON) tests/release/check_stack_guard.py build/win32
	@$(STEP) check-stack-guard-win64 $(DEBIAN_PYTHON) tests/release/check_stack_guard.py build/win64
	@$(STEP) --summary '^Ran ' check-exe-tests $(DEBIAN_PYTHON) tests/release/test_check_exe.py build/win32/Updater.exe
	@$(STEP) --summary '^Ran ' release-tests $(DEBIAN_PYTHON) tests/release/test_release.py --build-dirs build/win32 build/win64

# The shippable exe in dist/ for the update package in PACKAGE (a folder with inst.ini,
# pac/bn.tvp, pac/update1.tvp), with the package as dist/data, both as one zip, and SHA256SUMS;
# signed when SIGN_CERT and SIGN_KEY, SIGN_PFX and SIGN_PASS, or a token's SIGN_PKCS11_MODULE,
# SIGN_KEY, SIGN_CERT and SIGN_PIN are given (SIGN_TIMESTAMP_URL and SIGN_CAFILE optional; see
# release/sign-exe.sh); or signed elsewhere: SIGNED=FILE, or SIGN_REQUEST=FILE and then
# SIGNATURE=FILE (see release/release.sh).
PACKAGE ?=
release: deps
	@if [ -z "$(PACKAGE)" ]; then \
	  echo "make release PACKAGE=DIR: DIR is the update package the exe is built for" >&2; exit 2; fi
	@case "$(origin SIGN_PIN) $(origin SIGN_PASS)" in *"command line"*) \
	  echo "make release: SIGN_PIN and SIGN_PASS on make's command line can be read by any user" \
	       "of this machine; set them in the environment, or use SIGN_PIN_FILE or SIGN_PASS_FILE" >&2; \
	  exit 2;; esac
	@release/release.sh "$(PACKAGE)" build/release dist

# Anyone's check of a downloaded release: RELEASE is its zip or a dist folder. Rebuilds the exe
# for the release's data from this checkout and compares it byte for byte, its signature too
# (SIGN_CAFILE and SIGN_TSA_CAFILE as for make release); ends with one verdict line
# (release/verify_release.py).
RELEASE ?=
.PHONY: verify-release
verify-release: deps
	@if [ -z "$(RELEASE)" ]; then \
	  echo "make verify-release RELEASE=FILE.zip|DIR: the release's zip or dist folder" >&2; exit 2; fi
	@$(DEBIAN_PYTHON) release/verify_release.py "$(RELEASE)"

e2e: build-win32 build-win64
	@$(STEP) --summary '^Ran ' e2e-harness-tests $(PYTHON) tests/e2e/test_harness.py
	@$(STEP) --show e2e $(PYTHON) tests/e2e/run.py --build-dirs build/win32 build/win64
	@$(STEP) --show dll-proof $(PYTHON) tests/e2e/dll_proof.py --build-dirs build/win32 build/win64
	@$(STEP) --show stack-guard $(PYTHON) tests/e2e/stack_guard_proof.py --build-dirs build/win32 build/win64
	@$(STEP) --show platform-tests $(PYTHON) tests/e2e/platform_tests.py --build-dirs build/win32 build/win64
	@$(STEP) --show platform-facts $(PYTHON) tests/e2e/platform_facts.py --build-dirs build/win32 build/win64
	@$(STEP) --show real-faults $(PYTHON) tests/e2e/real_faults.py --build-dirs build/win32 build/win64

# libFuzzer targets (clang): FUZZ_SECONDS each for `make fuzz`, a few seconds in `make test`.
FUZZ_SECONDS ?= 60
fuzz: deps
	@$(STEP) --show fuzz scripts/fuzz.sh $(FUZZ_SECONDS)

fuzz-short: deps
	@$(STEP) --show fuzz-short scripts/fuzz.sh 5

# The updater against the platform's floor; takes some minutes and about 4 GiB of disk.
bench: deps build-win32 build-win64 build-host
	@$(STEP) --show bench $(BENCH) --runs $(BENCH_RUNS) --mib $(BENCH_MIB)

# The same at tiny sizes, once: proves the bench still runs and prints its table.
bench-smoke: build-win32 build-win64 build-host
	@$(STEP) --summary '^Ran ' bench-tools-tests $(PYTHON) tests/bench/test_settle_spread.py
	@$(STEP) bench-smoke $(BENCH) --smoke --work build/bench-smoke

# The planted faults of tests/mutate/faults.txt, one at a time, against a copy of the sources
# in build/mutate (not part of make test: it takes about 30 minutes). MUTATE_ARGS passes options,
# e.g. MUTATE_ARGS="--file app/installation.cpp" or "--only 3,17".
MUTATE_ARGS ?=
mutate: deps
	@$(STEP) --show mutate $(PYTHON) tests/mutate/mutate.py $(MUTATE_ARGS)

clean:
	rm -rf build dist
