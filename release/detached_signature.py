#!/usr/bin/env python3
"""The signature of a signed exe as a file of its own, and the proof that it rebuilds the exe.

Usage: detached_signature.py SIGNED.exe BUILD.exe SIGNATURE_OUT

Writes the signature of SIGNED (DER PKCS#7, as osslsigncode extract-signature gives it) to
SIGNATURE_OUT, attaches it to BUILD, the unsigned exe it was made from, and checks that this
gives SIGNED byte for byte: anyone who rebuilds BUILD from the sources can then get the signed
file from the published signature. Prints one line; exits 0 when the bytes are the same, 1 with
"REFUSED: ..." and nothing left at SIGNATURE_OUT when they are not.
"""

import os
import subprocess
import sys
import tempfile

from signed_matches_build import (WIN_CERTIFICATE_HEADER, Refused, der_length, layout, u32,
                                  where)


def osslsigncode(*args):
    """(exit code, output) of osslsigncode."""
    result = subprocess.run(["osslsigncode", *args], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def signature_in_table(data):
    """The DER signature of the first entry of a PE file's certificate table."""
    _, security_at, _ = layout(data, "the signed file")
    table_at, table_size = u32(data, security_at), u32(data, security_at + 4)
    if table_size < WIN_CERTIFICATE_HEADER or table_at + table_size > len(data):
        raise Refused("it has no certificate table within the file")
    entry = data[table_at + WIN_CERTIFICATE_HEADER:table_at + table_size]
    return entry[:der_length(entry)]


def extract(signed, out):
    """SIGNED's signature into out. osslsigncode refuses a file with anything after its
    certificate table; the signature is then read from the table itself, so that the
    comparison can still show where such a file differs."""
    code, _ = osslsigncode("extract-signature", "-in", signed, "-out", out)
    if code != 0 or not os.path.isfile(out):
        with open(signed, "rb") as f:
            signature = signature_in_table(f.read())
        with open(out, "wb") as f:
            f.write(signature)


def attach(signature, build, out):
    """BUILD with SIGNATURE attached, as bytes. attach-signature verifies what it wrote too, and
    fails on a signer it does not trust while still writing the file: the bytes decide here."""
    osslsigncode("attach-signature", "-sigin", signature, "-h", "sha256", "-in", build,
                 "-out", out)
    if not os.path.isfile(out):
        raise Refused("its signature could not be attached to the build")
    with open(out, "rb") as f:
        return f.read()


def region(data, offset):
    """Where in a (signed) exe an offset lies: a section, the headers, its certificate table,
    or past the file's end."""
    if offset >= len(data):
        return "past the end of the file"
    try:
        checksum_at, security_at, sections = layout(data, "the file")
    except Refused:
        return "not a PE file"
    if checksum_at <= offset < checksum_at + 4:
        return "the PE checksum"
    table_at, table_size = u32(data, security_at), u32(data, security_at + 4)
    if table_size and offset >= table_at:
        return "certificate table" if offset < table_at + table_size else \
            "after the certificate table"
    if table_size and offset >= table_at - 8:
        return "padding before the certificate table"
    name = where(offset, sections)
    if name == "headers" and sections and offset >= max(s + n for _, s, n in sections):
        return "after the last section"
    return name


def first_difference(expected, actual):
    """'' when the two are the same bytes, else the first offset that differs and where it lies
    in the file given (actual). The PE checksum follows every other byte: it is named only
    when nothing else differs."""
    if expected == actual:
        return ""
    common = min(len(expected), len(actual))
    differing = (i for i in range(common) if expected[i] != actual[i])
    offset = next(differing, common)
    if region(actual, offset) == "the PE checksum":
        offset = next((i for i in differing if i >= offset + 4),
                      common if len(expected) != len(actual) else offset)
    sizes = "" if len(expected) == len(actual) else \
        " (%d bytes, expected %d)" % (len(actual), len(expected))
    return "first difference at 0x%X (%s)%s" % (offset, region(actual, offset), sizes)


def reattach(signed, build, signature_out):
    """Extracts SIGNED's signature to signature_out and attaches it to BUILD; raises Refused
    unless that gives SIGNED's bytes."""
    with open(signed, "rb") as f:
        signed_bytes = f.read()
    extract(signed, signature_out)
    with tempfile.TemporaryDirectory() as work:
        rebuilt = attach(signature_out, build, os.path.join(work, "attached.exe"))
    difference = first_difference(rebuilt, signed_bytes)
    if difference:
        raise Refused("the build with its signature attached is not the signed file: "
                      + difference)
    return len(signed_bytes)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: detached_signature.py SIGNED.exe BUILD.exe SIGNATURE_OUT\n")
        return 2
    try:
        reattach(argv[1], argv[2], argv[3])
    except Refused as refusal:
        if os.path.exists(argv[3]):
            os.remove(argv[3])
        print("REFUSED: %s: %s" % (argv[1], refusal))
        return 1
    print("%s: its signature, attached to the build, gives it byte for byte" % argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
