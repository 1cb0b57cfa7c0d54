#!/usr/bin/env python3
"""Writes the PE checksum of Windows programs and libraries in place, after stripping (or NSIS)
has written them.

The checksum is the one-complement sum of the file's 16-bit words, the checksum field read as
zero, plus the file's length. Checkers differ on a file of odd length: Windows' own reads the
last byte as a word, osslsigncode leaves it out. A file of odd length first gets one zero byte
at its end, past every section and table (as Authenticode pads a file before its signature), so
that all of them agree.

usage: pe_checksum.py FILE..."""
import array
import struct
import sys


def checksum_offset(data):
    if data[:2] != b"MZ":
        raise ValueError("not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    # After the signature (4 bytes) and the COFF header (20), the optional header holds the
    # checksum at 64, in PE32 and PE32+ alike.
    return pe + 24 + 64


def checksum(data, offset):
    words = array.array("H", data[:offset] + data[offset + 4:])
    if sys.byteorder == "big":
        words.byteswap()
    # The carries folded back in until the sum fits in 16 bits.
    total = sum(words)
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def write(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    offset = checksum_offset(data)
    if len(data) % 2:
        data += b"\0"
    struct.pack_into("<I", data, offset, checksum(data, offset))
    with open(path, "wb") as f:
        f.write(data)


def main():
    for path in sys.argv[1:]:
        try:
            write(path)
        except (OSError, ValueError) as error:
            print(f"pe_checksum: {path}: {error}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
