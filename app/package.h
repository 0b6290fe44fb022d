// The update package: its three files in the order of copying, and the size and SHA-256 each
// must have, compiled into the exe for the one package it is built for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sha256/hash.h"

const size_t kPackageFileCount = 3;

struct PackageFile {
    const char* source;       // relative to the current directory
    const char* destination;  // relative to the install folder
};

// In the order of copying.
extern const PackageFile kPackageFiles[kPackageFileCount];

struct PackageFileDigest {
    uint64_t size;
    uint8_t sha256[kSha256DigestSize];
};

// Made at build time from the package folder (cmake/package_digests.cmake), in the order of
// kPackageFiles.
extern const PackageFileDigest kBuiltPackage[kPackageFileCount];

// What the package is checked against: kBuiltPackage. Tests of the host build point it at the
// digests of their own fixture package.
extern const PackageFileDigest* ExpectedPackage;

// Follows bytes as they pass, to tell at the end whether they were exactly the expected file.
struct DigestCheck {
    Sha256Context context;
    uint64_t count;
};

void BeginDigestCheck(DigestCheck& check);
// False as soon as more bytes have passed than the file has: no need to read on.
bool AddToDigestCheck(DigestCheck& check, const PackageFileDigest& expected, const void* bytes,
                      size_t count);
// Whether the bytes that passed were the expected size and SHA-256. Ends the check.
bool DigestCheckMatches(DigestCheck& check, const PackageFileDigest& expected);
