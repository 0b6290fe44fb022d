// Asks Windows' own trust API about a signed file: WinVerifyTrust with the Authenticode policy
// (WINTRUST_ACTION_GENERIC_VERIFY_V2), no user interface and no revocation check, which needs
// the network. Prints one line, the result's name and value ("TRUST_E_BAD_DIGEST 0x80096010"),
// and exits 0 whatever the answer, so that the caller decides; 2 on bad usage or a path that
// does not convert.
#include <windows.h>
// After windows.h, which they need.
#include <softpub.h>
#include <wintrust.h>

#include <stdio.h>

namespace {

struct ResultName {
    LONG value;
    const char* name;
};

// The answers the tests expect, and the ones a lenient or a strict chain check would give.
const ResultName kNames[] = {
    {ERROR_SUCCESS, "ERROR_SUCCESS"},
    {static_cast<LONG>(TRUST_E_NOSIGNATURE), "TRUST_E_NOSIGNATURE"},
    {static_cast<LONG>(TRUST_E_BAD_DIGEST), "TRUST_E_BAD_DIGEST"},
    {static_cast<LONG>(TRUST_E_SUBJECT_NOT_TRUSTED), "TRUST_E_SUBJECT_NOT_TRUSTED"},
    {static_cast<LONG>(TRUST_E_SUBJECT_FORM_UNKNOWN), "TRUST_E_SUBJECT_FORM_UNKNOWN"},
    {static_cast<LONG>(CERT_E_UNTRUSTEDROOT), "CERT_E_UNTRUSTEDROOT"},
    {static_cast<LONG>(CERT_E_CHAINING), "CERT_E_CHAINING"},
    {static_cast<LONG>(CERT_E_EXPIRED), "CERT_E_EXPIRED"},
};

const char* NameOf(LONG result) {
    for (const ResultName& known : kNames) {
        if (known.value == result) {
            return known.name;
        }
    }
    return "OTHER";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: e2e_verify_trust FILE\n");
        return 2;
    }
    WCHAR path[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH) == 0) {
        fprintf(stderr, "e2e_verify_trust: the path does not fit: %s\n", argv[1]);
        return 2;
    }
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    // The verification's state is kept until it is closed.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    printf("%s 0x%08lX\n", NameOf(result), static_cast<unsigned long>(result));
    return 0;
}
