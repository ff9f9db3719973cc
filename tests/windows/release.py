#!/usr/bin/env python3
"""The release as a user downloads it: the zip's checksums, its Chinese
readme, the licence notices of every DLL it ships, and the version resource
of both programs, read back from the zip itself.

usage: release.py <zip> <SHA256SUMS> <version>
"""
import hashlib
import os
import struct
import sys
import zipfile


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def version_strings(pe):
    """The StringFileInfo values and the fixed file version of a PE file."""
    lfanew = struct.unpack_from("<I", pe, 0x3C)[0]
    if pe[lfanew:lfanew + 4] != b"PE\0\0":
        fail("not a PE file")
    sections, optsize = struct.unpack_from("<H12xH", pe, lfanew + 6)
    opt = lfanew + 24
    magic = struct.unpack_from("<H", pe, opt)[0]
    dirs = opt + (112 if magic == 0x20B else 96)
    res_rva = struct.unpack_from("<I", pe, dirs + 2 * 8)[0]
    table = opt + optsize
    spans = []
    for i in range(sections):
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", pe, table + 40 * i + 8)
        spans.append((vaddr, max(vsize, rawsize), rawptr))

    def at(rva):
        for vaddr, size, rawptr in spans:
            if vaddr <= rva < vaddr + size:
                return rawptr + rva - vaddr
        fail("address %#x outside every section" % rva)

    if res_rva == 0:
        fail("no resources at all, so no version resource")
    base = at(res_rva)

    def entries(offset):
        named, ids = struct.unpack_from("<12xHH", pe, offset)
        for i in range(named + ids):
            ident, target = struct.unpack_from("<II", pe, offset + 16 + 8 * i)
            yield ident, target

    def first_leaf(target):
        while target & 0x80000000:
            target = next(entries(base + (target & 0x7FFFFFFF)))[1]
        rva, size = struct.unpack_from("<II", pe, base + target)
        return pe[at(rva):at(rva) + size]

    version = None
    for ident, target in entries(base):
        if ident == 16:  # RT_VERSION
            version = first_leaf(target)
    if version is None:
        fail("no version resource")

    strings = {}

    def walk(offset, end, path):
        while offset + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", version, offset)
            if length == 0:
                break
            key_end = offset + 6
            while version[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = version[offset + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            value_size = 2 * value_length if kind == 1 else value_length
            value = version[value_at:value_at + value_size]
            if len(path) == 3 and path[1] == "StringFileInfo":
                strings[key] = value.decode("utf-16-le").rstrip("\0")
            if key == "VS_VERSION_INFO":
                if struct.unpack_from("<I", value, 0)[0] != 0xFEEF04BD:
                    fail("the fixed file info has no signature")
                ms, ls = struct.unpack_from("<II", value, 8)
                strings["(fixed)"] = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
            walk((value_at + value_size + 3) & ~3, offset + length, path + [key])
            offset = (offset + length + 3) & ~3

    walk(0, len(version), [])
    return strings


def main():
    zip_path, sums_path, version = sys.argv[1:4]
    with open(zip_path, "rb") as f:
        zip_bytes = f.read()
    archive = zipfile.ZipFile(zip_path)
    names = archive.namelist()
    top = "Penwicket-%s-win64/" % version

    # The checksums: the zip and every program and library in it, right.
    sums = {}
    for line in open(sums_path, encoding="ascii"):
        digest, name = line.rstrip("\n").split("  ", 1)
        sums[name] = digest
    if sums.get(os.path.basename(zip_path)) != hashlib.sha256(zip_bytes).hexdigest():
        fail("SHA256SUMS has no right line for the zip")
    binaries = [n for n in names if n.endswith((".exe", ".dll"))]
    for n in binaries:
        if sums.get(n.rstrip("/")) != hashlib.sha256(archive.read(n)).hexdigest():
            fail("SHA256SUMS has no right line for " + n)
    if len(sums) != len(binaries) + 1:
        fail("SHA256SUMS names %d files, the zip holds %d programs and libraries"
             % (len(sums) - 1, len(binaries)))

    # The readme, named in UTF-8 as Explorer reads it on any code page, and
    # as Notepad opens it, saying the things a user needs.
    if not archive.getinfo(top + "说明.txt").flag_bits & 0x800:
        fail("说明.txt's name in the zip is not marked as UTF-8")
    readme = archive.read(top + "说明.txt")
    if not readme.startswith(b"\xef\xbb\xbf") or b"\r\n" not in readme:
        fail("说明.txt is not UTF-8 with a mark and CRLF lines")
    text = readme[3:].decode("utf-8")
    for words in ("penwicket.exe", "%APPDATA%\\Penwicket", "F3", "RegisterHotKey",
                  "qt.gtimg.cn", "hq.sinajs.cn", "eastmoney.com", "SmartScreen",
                  "解除锁定", "Unblock-File", "智能应用控制", "SHA256SUMS", version):
        if words not in text:
            fail("说明.txt does not say " + words)

    # A notice for every DLL, and every notice there.
    listing = archive.read(top + "licenses/README.txt").decode("utf-8")
    covered = dict(line.split(": ", 1) for line in listing.split("\r\n") if line.endswith(".txt")
                   and ": " in line and not line.startswith("penwicket"))
    for n in binaries:
        if n.endswith(".dll"):
            name = n[len(top):]
            notice = covered.get(name)
            if not notice or top + "licenses/" + notice not in names:
                fail("no licence notice for " + name)
    for notice in ("Qt.txt", "ICU.txt", "libxml2.txt", "uchardet.txt", "gcc-runtime.txt",
                   "mingw-w64.txt", "LGPL-3.txt", "GPL-3.txt"):
        if len(archive.read(top + "licenses/" + notice)) < 500:
            fail("licenses/%s is empty or missing" % notice)

    # Both programs say what they are to Explorer and Task Manager.
    major, minor = version.split(".")[:2]
    for exe, original in (("penwicket.exe", "penwicket.exe"),
                          ("penwicket-portal.exe", "penwicket-portal.exe")):
        strings = version_strings(archive.read(top + exe))
        expected = {"ProductName": "Penwicket", "ProductVersion": version,
                    "FileVersion": version, "OriginalFilename": original,
                    "(fixed)": "%s.%s.0.0" % (major, minor)}
        for key, value in expected.items():
            if strings.get(key) != value:
                fail("%s: %s is %r, not %r" % (exe, key, strings.get(key), value))
        if not strings.get("LegalCopyright", "").startswith("Copyright"):
            fail("%s has no copyright line" % exe)
        if not strings.get("FileDescription"):
            fail("%s has no description" % exe)
    # Task Manager lists the program by its description: a text editor's.
    described = version_strings(archive.read(top + "penwicket.exe")).get("FileDescription")
    if described != "文本编辑器":
        fail("penwicket.exe: FileDescription is %r, not '文本编辑器'" % described)
    print("release: SHA256SUMS right for the zip and %d programs and libraries; 说明.txt, "
          "licence notices for every DLL, version %s in both programs" % (len(binaries), version))


main()
