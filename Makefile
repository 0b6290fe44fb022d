# The two commands of the README. Each installs what is missing first, then builds incrementally.
PRESETS := host host-asan win32 win64
PYTHON := python3
BENCH_RUNS ?= 5
BENCH_MIB ?= 1024
BENCH = $(PYTHON) tests/bench/bench.py --build-dirs build/win32 build/win64 --host-build build/host

.PHONY: test demo deps build unit release e2e bench bench-smoke clean $(addprefix build-,$(PRESETS))

test: deps build unit release e2e bench-smoke

demo: deps build-win32 build-win64
	$(PYTHON) tests/e2e/demo.py --build-dirs build/win32 build/win64 --out build/demo

deps:
	@scripts/install-deps.sh

build: $(addprefix build-,$(PRESETS))

# A static pattern rule: make skips implicit rules for phony targets.
$(addprefix build-,$(PRESETS)): build-%:
	@cmake --preset $* >/dev/null
	@cmake --build --preset $*

unit: build-host build-host-asan
	ctest --preset host --no-tests=error
	ctest --preset host-asan --no-tests=error

release: build-win32 build-win64
	$(PYTHON) tests/release/check_exe.py build/win32/Updater.exe --manifest res/updater.manifest
	$(PYTHON) tests/release/check_exe.py build/win64/Updater.exe --manifest res/updater.manifest
	$(PYTHON) tests/release/test_check_exe.py build/win32/Updater.exe

e2e: build-win32 build-win64
	$(PYTHON) tests/e2e/run.py --build-dirs build/win32 build/win64

# The updater against the platform's floor; takes some minutes and about 4 GiB of disk.
bench: deps build-win32 build-win64 build-host
	$(BENCH) --runs $(BENCH_RUNS) --mib $(BENCH_MIB)

# The same at tiny sizes, once: proves the bench still runs and prints its table.
bench-smoke: build-win32 build-win64 build-host
	$(BENCH) --smoke --work build/bench-smoke

clean:
	rm -rf build
