#!/usr/bin/env python3
"""Checks that an exe signed elsewhere is exactly the rebuilt exe plus an Authenticode signature.

Usage: signed_matches_build.py BUILD.exe SIGNED.exe

Authenticode signing (signtool, osslsigncode, a signing service's tool) changes the unsigned
file in exactly these places, and nowhere else:
  - the PE checksum in the optional header, which must then be the signed file's own checksum;
  - the security entry of the data directory (IMAGE_DIRECTORY_ENTRY_SECURITY): the file offset
    and size of the certificate table;
  - the certificate table appended at the end: zero bytes up to the next multiple of 8 of the
    file's size, then one WIN_CERTIFICATE (revision 2.0, PKCS#7 signed data) holding one DER
    signature, zero bytes to the entry's end, and the file's end there.
Every other byte must equal the build's, so a signed file of another package's build, of a
build with any byte changed, or with anything appended, is refused. Prints one line; exits 0
when the signed file passes, 1 when it is refused, 2 on bad usage.
"""

import struct
import sys

PE_POINTER_OFFSET = 0x3C  # e_lfanew in the DOS header
OPTIONAL_HEADER_FROM_PE = 24  # "PE\0\0" and the COFF file header
CHECKSUM_IN_OPTIONAL_HEADER = 64
DATA_DIRECTORY_IN_OPTIONAL_HEADER = {0x10B: 96, 0x20B: 112}  # PE32, PE32+
SECURITY_ENTRY = 4  # IMAGE_DIRECTORY_ENTRY_SECURITY, 8 bytes: file offset, size
TABLE_ALIGNMENT = 8
WIN_CERT_REVISION_2_0 = 0x0200
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002
WIN_CERTIFICATE_HEADER = 8  # dwLength, wRevision, wCertificateType


class Refused(Exception):
    pass


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def layout(data, what):
    """(checksum offset, security entry offset, sections) of a PE file."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        raise Refused("%s is not an exe" % what)
    pe = u32(data, PE_POINTER_OFFSET)
    if pe + OPTIONAL_HEADER_FROM_PE + 2 > len(data) or data[pe:pe + 4] != b"PE\0\0":
        raise Refused("%s is not a PE file" % what)
    optional = pe + OPTIONAL_HEADER_FROM_PE
    magic = u16(data, optional)
    if magic not in DATA_DIRECTORY_IN_OPTIONAL_HEADER:
        raise Refused("%s has an unknown optional header (0x%X)" % (what, magic))
    directories = optional + DATA_DIRECTORY_IN_OPTIONAL_HEADER[magic]
    if u32(data, directories - 4) <= SECURITY_ENTRY:
        raise Refused("%s has no security entry in its data directory" % what)
    sections = []
    table = optional + u16(data, pe + 20)
    for i in range(u16(data, pe + 6)):
        entry = table + 40 * i
        name = data[entry:entry + 8].rstrip(b"\0").decode("ascii", "replace")
        sections.append((name, u32(data, entry + 20), u32(data, entry + 16)))
    return optional + CHECKSUM_IN_OPTIONAL_HEADER, directories + 8 * SECURITY_ENTRY, sections


def pe_checksum(data, checksum_offset):
    """The PE image checksum: 16-bit one's-complement-style sum of the file with its checksum
    field taken as zero, plus the file's length."""
    padded = data[:checksum_offset] + b"\0\0\0\0" + data[checksum_offset + 4:]
    if len(padded) % 2:
        padded += b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def where(offset, sections):
    for name, start, size in sections:
        if start <= offset < start + size:
            return name
    return "headers"


def der_length(blob):
    """Length of the DER SEQUENCE at the start of blob, header included."""
    if len(blob) < 2 or blob[0] != 0x30:
        raise Refused("its certificate entry is not a DER signature")
    if blob[1] < 0x80:
        return 2 + blob[1]
    count = blob[1] & 0x7F
    if count == 0 or count > 4 or len(blob) < 2 + count:
        raise Refused("its certificate entry has a malformed DER length")
    return 2 + count + int.from_bytes(blob[2:2 + count], "big")


def check(build, signed):
    """A description of the signature when signed is build plus a signature; raises Refused."""
    checksum_at, security_at, sections = layout(build, "the build")
    if u32(build, security_at) or u32(build, security_at + 4):
        raise Refused("the build already carries a certificate table")
    if len(signed) <= len(build):
        raise Refused("it is not longer than the build: it carries no signature")
    signing_fields = set(range(checksum_at, checksum_at + 4)) | \
        set(range(security_at, security_at + 8))
    differing = [i for i in range(len(build))
                 if build[i] != signed[i] and i not in signing_fields]
    if differing:
        raise Refused("it is not the build for this package: %d %s from the rebuild, the "
                      "first at 0x%X (%s)" % (len(differing),
                                              "byte differs" if len(differing) == 1
                                              else "bytes differ", differing[0],
                                              where(differing[0], sections)))
    layout(signed, "the signed file")

    table_at, table_size = u32(signed, security_at), u32(signed, security_at + 4)
    aligned_end = -(-len(build) // TABLE_ALIGNMENT) * TABLE_ALIGNMENT
    if table_at != aligned_end:
        raise Refused("its certificate table is at 0x%X, not right after the build (0x%X)"
                      % (table_at, aligned_end))
    if any(signed[len(build):table_at]):
        raise Refused("the padding before its certificate table is not zero")
    if table_at + table_size != len(signed):
        raise Refused("its certificate table (0x%X, %d bytes) does not end where the file does "
                      "(%d bytes)" % (table_at, table_size, len(signed)))
    table = signed[table_at:]
    if len(table) < WIN_CERTIFICATE_HEADER:
        raise Refused("its certificate table is too short")
    length, revision, kind = struct.unpack_from("<IHH", table, 0)
    if revision != WIN_CERT_REVISION_2_0 or kind != WIN_CERT_TYPE_PKCS_SIGNED_DATA:
        raise Refused("its certificate entry is not an Authenticode signature (revision 0x%X, "
                      "type %d)" % (revision, kind))
    signature_end = WIN_CERTIFICATE_HEADER + der_length(table[WIN_CERTIFICATE_HEADER:])
    if not signature_end <= length <= table_size or \
            -(-length // TABLE_ALIGNMENT) * TABLE_ALIGNMENT != table_size:
        raise Refused("its certificate table holds other than one signature (entry of %d "
                      "bytes, table of %d)" % (length, table_size))
    if any(table[signature_end:]):
        raise Refused("its certificate table has bytes after the signature")

    stored = u32(signed, checksum_at)
    computed = pe_checksum(signed, checksum_at)
    if stored != computed:
        raise Refused("its PE checksum 0x%08X is not the file's (0x%08X)" % (stored, computed))
    return "a signature of %d bytes" % (signature_end - WIN_CERTIFICATE_HEADER)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: signed_matches_build.py BUILD.exe SIGNED.exe\n")
        return 2
    with open(argv[1], "rb") as f:
        build = f.read()
    with open(argv[2], "rb") as f:
        signed = f.read()
    try:
        what = check(build, signed)
    except Refused as refusal:
        print("REFUSED: %s: %s" % (argv[2], refusal))
        return 1
    print("%s is the rebuilt exe plus %s, and nothing else" % (argv[2], what))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
