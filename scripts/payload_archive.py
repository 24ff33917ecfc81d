#!/usr/bin/python3
"""Packs one payload file into the single-entry ZIP archive that the installer embeds, and
checks that an archive has exactly that layout.

    payload_archive.py pack  <input-file> <entry-name> <mode> <output.zip>
    payload_archive.py check <archive.zip> <entry-name> <mode>

The layout is what the installer's extraction relies on and what the tests assert: one
regular file at the root, deflated, general-purpose flag 0x0008 with zero CRC and sizes in
the local header and a data descriptor after the data, "version made by" 0x0314 (Unix),
Unix owner and time-stamp extra fields, no ZIP64 and no comment. The time stamp is fixed so
that the same input always gives the same bytes.
"""

import os
import struct
import sys
import zlib

# 2026-01-01 00:00:00 UTC, both as a Unix time and in MS-DOS form.
FIXED_UNIX_TIME = 1767225600
FIXED_DOS_TIME = 0
FIXED_DOS_DATE = ((2026 - 1980) << 9) | (1 << 5) | 1

LOCAL_SIG, CENTRAL_SIG, DESCRIPTOR_SIG, END_SIG = 0x04034B50, 0x02014B50, 0x08074B50, 0x06054B50
VERSION_MADE_BY = 0x0314
VERSION_NEEDED = 20
FLAG_DATA_DESCRIPTOR = 0x0008
DEFLATED = 8
MAX_SIZE = 0x7FFFFFFF  # the installer's size constants are signed 32-bit integers


class LayoutError(Exception):
    pass


def unix_owner_extra():
    return struct.pack("<HHBBIBI", 0x7875, 11, 1, 4, 0, 4, 0)


def local_extra():
    times = struct.pack("<BIII", 7, FIXED_UNIX_TIME, FIXED_UNIX_TIME, FIXED_UNIX_TIME)
    return unix_owner_extra() + struct.pack("<HH", 0x5455, len(times)) + times


def central_extra():
    times = struct.pack("<BI", 1, FIXED_UNIX_TIME)
    return unix_owner_extra() + struct.pack("<HH", 0x5455, len(times)) + times


def external_attributes(mode):
    return ((0o100000 | mode) << 16) & 0xFFFFFFFF


def pack(input_path, entry_name, mode, output_path):
    if not os.path.isfile(input_path):
        raise LayoutError(f"{input_path}: a payload must be a single regular file "
                          "(a VST3 bundle folder cannot be embedded as one entry)")

    with open(input_path, "rb") as f:
        data = f.read()

    if len(data) == 0:
        raise LayoutError(f"{input_path}: the payload file is empty")

    compressor = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    compressed = compressor.compress(data) + compressor.flush()
    crc = zlib.crc32(data) & 0xFFFFFFFF
    name = entry_name.encode("utf-8")

    local = struct.pack("<IHHHHHIIIHH", LOCAL_SIG, VERSION_NEEDED, FLAG_DATA_DESCRIPTOR, DEFLATED,
                        FIXED_DOS_TIME, FIXED_DOS_DATE, 0, 0, 0, len(name), len(local_extra()))
    local += name + local_extra()
    descriptor = struct.pack("<IIII", DESCRIPTOR_SIG, crc, len(compressed), len(data))

    central = struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL_SIG, VERSION_MADE_BY, VERSION_NEEDED,
                          FLAG_DATA_DESCRIPTOR, DEFLATED, FIXED_DOS_TIME, FIXED_DOS_DATE, crc,
                          len(compressed), len(data), len(name), len(central_extra()), 0, 0, 0,
                          external_attributes(mode), 0)
    central += name + central_extra()

    central_offset = len(local) + len(compressed) + len(descriptor)
    end = struct.pack("<IHHHHIIH", END_SIG, 0, 0, 1, 1, len(central), central_offset, 0)
    archive = local + compressed + descriptor + central + end

    if len(archive) > MAX_SIZE or len(data) > MAX_SIZE:
        raise LayoutError(f"{input_path}: too large to embed (archive and file must stay below 2 GiB)")

    tmp = output_path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(archive)
    os.replace(tmp, output_path)
    check(output_path, entry_name, mode)


def expect(condition, message):
    if not condition:
        raise LayoutError(message)


def check(archive_path, entry_name, mode):
    """Raises LayoutError naming the first property that the archive lacks."""
    with open(archive_path, "rb") as f:
        blob = f.read()

    expect(len(blob) >= 22, "too short to be a ZIP archive")
    end = blob[-22:]
    (sig, disk, cd_disk, disk_entries, entries, cd_size, cd_offset, comment_length) = \
        struct.unpack("<IHHHHIIH", end)
    expect(sig == END_SIG, "the end-of-central-directory record must end exactly at the last byte "
                           "(no archive comment, nothing appended)")
    expect(comment_length == 0, "the archive must have no comment")
    expect(disk == 0 and cd_disk == 0, "the archive must be on a single disk")
    expect(entries == 1 and disk_entries == 1,
           f"the archive must hold exactly one entry, it holds {entries}")
    expect(0xFFFFFFFF not in (cd_size, cd_offset) and entries != 0xFFFF, "the archive must not use ZIP64")
    expect(cd_offset + cd_size == len(blob) - 22, "the central directory must end where the end record starts")

    central = blob[cd_offset:cd_offset + cd_size]
    (sig, made_by, needed, flags, method, _, _, crc, csize, usize, name_length, extra_length,
     comment_length, start_disk, internal, external, local_offset) = \
        struct.unpack("<IHHHHHHIIIHHHHHII", central[:46])
    expect(sig == CENTRAL_SIG, "bad central directory header")
    name = central[46:46 + name_length].decode("utf-8", "replace")
    expect(name == entry_name, f"the single entry must be named \"{entry_name}\" at the archive root, "
                               f"it is named \"{name}\"")
    expect("/" not in name and "\\" not in name, "the entry must have no folder part")
    expect(made_by == VERSION_MADE_BY, f"version made by must be 0x0314, it is 0x{made_by:04x}")
    expect(needed == VERSION_NEEDED, f"version needed must be 20, it is {needed}")
    expect(flags == FLAG_DATA_DESCRIPTOR, f"general-purpose flags must be 0x0008, they are 0x{flags:04x}")
    expect(method == DEFLATED, f"the entry must be deflated, its method is {method}")
    expect(internal == 0, "internal attributes must be 0")
    expect(external == external_attributes(mode),
           f"external attributes must be 0x{external_attributes(mode):08x} (mode {mode:o}), "
           f"they are 0x{external:08x}")
    expect(comment_length == 0 and start_disk == 0, "the entry must have no comment and start on disk 0")
    expect(central[46 + name_length:46 + name_length + extra_length] == central_extra(),
           "central extra fields must be 0x7875 (uid/gid 0) then 0x5455 with the modification time")
    expect(46 + name_length + extra_length == len(central), "the central directory holds something more")

    (sig, l_needed, l_flags, l_method, _, _, l_crc, l_csize, l_usize, l_name_length, l_extra_length) = \
        struct.unpack("<IHHHHHIIIHH", blob[local_offset:local_offset + 30])
    expect(sig == LOCAL_SIG and local_offset == 0, "the local header must start the archive")
    expect((l_needed, l_flags, l_method) == (needed, flags, method), "local and central headers disagree")
    expect((l_crc, l_csize, l_usize) == (0, 0, 0), "the local header must hold zero CRC-32 and sizes")
    local_name = blob[30:30 + l_name_length].decode("utf-8", "replace")
    expect(local_name == name, "local and central names disagree")
    expect(blob[30 + l_name_length:30 + l_name_length + l_extra_length] == local_extra(),
           "local extra fields must be 0x7875 (uid/gid 0) then 0x5455 with three times")

    data_start = 30 + l_name_length + l_extra_length
    compressed = blob[data_start:data_start + csize]
    descriptor = blob[data_start + csize:data_start + csize + 16]
    expect(descriptor == struct.pack("<IIII", DESCRIPTOR_SIG, crc, csize, usize),
           "a data descriptor with the central directory's CRC-32 and sizes must follow the data")
    expect(data_start + csize + 16 == cd_offset, "something lies between the entry and the central directory")

    try:
        data = zlib.decompress(compressed, -15)
    except zlib.error as error:
        raise LayoutError(f"the compressed data is damaged ({error})")
    expect(len(data) == usize, "the uncompressed size does not match the data")
    expect(zlib.crc32(data) & 0xFFFFFFFF == crc, "the CRC-32 does not match the data")


def main(argv):
    try:
        if len(argv) == 6 and argv[1] == "pack":
            pack(argv[2], argv[3], int(argv[4], 8), argv[5])
        elif len(argv) == 5 and argv[1] == "check":
            check(argv[2], argv[3], int(argv[4], 8))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except LayoutError as error:
        print(f"payload archive {argv[-1] if argv[1] == 'pack' else argv[2]}: {error}", file=sys.stderr)
        return 1

    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
