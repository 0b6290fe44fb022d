// The SHA-256 compression on the x86 SHA extensions, and the processor check that allows it.
#include "util/sha256_compress.h"

// Not yet written: the portable compression serves every processor.
bool Sha256ExtensionsAvailable() {
    return false;
}

const Sha256CompressFunction kSha256CompressExtensions = nullptr;
