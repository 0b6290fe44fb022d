/*
 * Keeps the package's copy order and checks one file's bytes against its expected size and SHA-256
 * as they stream past: begin the check, add each piece in order, then ask once whether it matched,
 * which ends the check.
 */
#include "app/package.h"

#include <cstring>

const PackageFile kPackageFiles[kPackageFileCount] = {
    {"data\\inst.ini", "inst.ini"},
    {"data\\pac\\bn.tvp", "pac\\bn.tvp"},
    {"data\\pac\\update1.tvp", "pac\\update1.tvp"},
};

const PackageFileDigest* ExpectedPackage = kBuiltPackage;

void BeginDigestCheck(DigestCheck& check) {
    Sha256Begin(check.context);
    check.count = 0;
}

bool AddToDigestCheck(DigestCheck& check, const PackageFileDigest& expected, const void* bytes,
                      size_t count) {
    // The count grows before the size test, so a piece that runs past the expected size fails
    // before it is hashed.
    check.count += count;
    if (check.count > expected.size) {
        return false;
    }
    Sha256Add(check.context, bytes, count);
    return true;
}

bool DigestCheckMatches(DigestCheck& check, const PackageFileDigest& expected) {
    uint8_t digest[kSha256DigestSize];
    Sha256End(check.context, digest);
    // Add only catches bytes beyond the size, so the count is compared here to catch a file cut
    // short.
    return check.count == expected.size && memcmp(digest, expected.sha256, sizeof digest) == 0;
}
