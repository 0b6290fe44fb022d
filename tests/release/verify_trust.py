#!/usr/bin/env python3
"""WinVerifyTrust, Windows' own trust API, on the release's exes under Wine.

    python3 tests/release/verify_trust.py --build-dirs build/win32 build/win64 \\
        FILE=EXPECTED [FILE=EXPECTED ...]

Each FILE is copied into a fresh Wine prefix, and e2e_verify_trust.exe (tests/release/tools/)
asks WinVerifyTrust about it with the Authenticode policy and no revocation check; the answer
must be EXPECTED, a name such as ERROR_SUCCESS, TRUST_E_BAD_DIGEST or TRUST_E_NOSIGNATURE.

What this proves, and what not: Wine's WinVerifyTrust checks the Authenticode digest over the
file's bytes and the form of the signature, but is lenient about the chain. A signer whose root
is in no store of the prefix (the tests' own CA) is accepted, where Windows answers
CERT_E_UNTRUSTEDROOT. So a pass says that what ships is a signature Windows reads, over exactly
these bytes; who signed it is checked by osslsigncode against SIGN_CAFILE (release/).
Prints PASS or FAIL a file; exit code 0 only when every answer is the one expected.
"""

import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

import toolset  # noqa: E402
import wineenv  # noqa: E402

TOOL = Path("tests") / "release" / "e2e_verify_trust.exe"
RUN_TIMEOUT_S = 60


def main():
    parser = toolset.wine_script_parser(__doc__.split("\n")[0], "release-trust")
    parser.add_argument("cases", nargs="+", metavar="FILE=EXPECTED")
    args = parser.parse_args()
    cases = [case.rsplit("=", 1) for case in args.cases]
    failed = 0
    with wineenv.WineEnv(Path(args.work)) as env:
        tools, _ = toolset.choose(env, args.build_dirs)
        folder = env.host_path("C:\\trust")
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy(tools.build_dir / TOOL, folder)
        for number, (path, expected) in enumerate(cases):
            name = "file%d.exe" % number
            shutil.copy(path, folder / name)
            log = env.logs / ("trust-%d.log" % number)
            code = env.run(["C:\\trust\\" + TOOL.name, "C:\\trust\\" + name],
                           timeout=RUN_TIMEOUT_S, log=log)
            lines = log.read_text(errors="replace").splitlines() if log.exists() else []
            answers = [line for line in lines if line.split(" ")[-1].startswith("0x")]
            answer = answers[-1] if answers else "no answer (exit code %s, see %s)" % (code, log)
            ok = code == 0 and answer.split(" ")[0] == expected
            failed += not ok
            print("%s    %s: %s%s" % ("PASS" if ok else "FAIL", path, answer,
                                      "" if ok else ", expected " + expected))
    print("WinVerifyTrust under Wine: %d of %d as expected" % (len(cases) - failed, len(cases)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(wineenv.guarded(main))
