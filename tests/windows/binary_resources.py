#!/usr/bin/python3
"""Reads the version information and the manifest back from a built Windows binary, with
Debian's PE reader (python3-pefile, which Debian's own Python has; hence the path above), and
checks them against what the binary must carry. Prints one "ok:" or "FAILED:" line per check.

Usage: binary_resources.py FILE --version A.B.C [--language HEX] [--manifest] [--icon ICO]
                           [--text NAME=VALUE ...]
       binary_resources.py FILE --show       prints the texts, one NAME=VALUE a line
  --version   the file and product versions, in the fixed part and as texts
  --language  the language of the texts (default 0804, Simplified Chinese)
  --manifest  the binary is a program with a manifest that runs it with its user's own rights
              on Windows 7 and later; without it the binary must have no manifest
  --icon      the binary's first icon is the one of this icon file, with every image of it
              (without it, the binary must carry no icon)
  --text      a text the version information holds, exactly (UTF-8 on the command line); the
              texts given are all the texts it may hold
Exit status: 0 when every check passed, 1 otherwise.
"""
import argparse
import struct
import sys
import xml.dom.minidom

import pefile

RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
SUPPORTED_OS = [
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
]
VFT_APP, VFT_DLL = 1, 2

failures = 0


def check(what, passed):
    global failures
    print(("ok: " if passed else "FAILED: ") + what)
    if not passed:
        failures += 1


def resources_of_type(pe, type_id):
    """The data of every resource of `type_id`, as (name id, bytes)."""
    found = []
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in directory.entries if directory else []:
        if entry.id != type_id:
            continue
        for name in entry.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found.append((name.id, pe.get_data(data.OffsetToData, data.Size)))
    return found


def utf16_at(pe, offset):
    """The NUL-ended UTF-16 text at file offset `offset`, pairs of surrogates joined (the reader's own texts
    take each unit for a character)."""
    data = b""
    rva = pe.get_rva_from_offset(offset)
    while len(data) < 2 * 4096:
        unit = pe.get_data(rva + len(data), 2)
        if len(unit) < 2 or unit == b"\0\0":
            break
        data += unit
    return data.decode("utf-16-le", "backslashreplace")


def version_texts(pe):
    """{(string block, name): value} of the version information's texts, and the translations."""
    texts, translations = {}, []
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            if entry.Key == b"StringFileInfo":
                for table in entry.StringTable:
                    for name in table.entries:
                        value = utf16_at(pe, table.entries_offsets[name][1])
                        texts[(table.LangID.decode().lower(), name.decode())] = value
            elif entry.Key == b"VarFileInfo":
                for var in entry.Var:
                    translations.extend(var.entry.values())
    return texts, translations


def icon_file_images(path):
    """The images of an icon file, in its order."""
    data = open(path, "rb").read()
    reserved, kind, count = struct.unpack_from("<HHH", data)
    if reserved != 0 or kind != 1:
        return None
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


def first_icon_images(pe):
    """The images of the binary's first icon group (the one Explorer shows), in its order."""
    groups = sorted(resources_of_type(pe, RT_GROUP_ICON), key=lambda g: (g[0] is None, g[0]))
    if not groups:
        return []
    icons = dict(resources_of_type(pe, RT_ICON))
    group = groups[0][1]
    _, _, count = struct.unpack_from("<HHH", group)
    return [icons.get(struct.unpack_from("<H", group, 6 + 14 * i + 12)[0]) for i in range(count)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--show", action="store_true")
    parser.add_argument("--version")
    parser.add_argument("--language", default="0804")
    parser.add_argument("--manifest", action="store_true")
    parser.add_argument("--icon")
    parser.add_argument("--text", action="append", default=[])
    args = parser.parse_args()

    pe = pefile.PE(args.file)
    if args.show:
        for (_, name), value in sorted(version_texts(pe)[0].items()):
            print("%s=%s" % (name, value))
        return 0
    if not args.version:
        parser.error("--version is needed")
    is_dll = pe.FILE_HEADER.IMAGE_FILE_DLL
    numbers = [int(n) for n in args.version.split(".")] + [0]

    check("the version information is there", bool(resources_of_type(pe, RT_VERSION)))
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    if fixed:
        def four(ms, ls):
            return [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
        check("file version %s" % args.version,
              four(fixed.FileVersionMS, fixed.FileVersionLS) == numbers)
        check("product version %s" % args.version,
              four(fixed.ProductVersionMS, fixed.ProductVersionLS) == numbers)
        check("a %s by its type" % ("library" if is_dll else "program"),
              fixed.FileType == (VFT_DLL if is_dll else VFT_APP))

    texts, translations = version_texts(pe)
    block = (args.language + "04b0").lower()
    check("the texts are UTF-16 in language %s" % args.language,
          {key[0] for key in texts} == {block} and
          [t.lower() for t in translations] == ["0x%s 0x04b0" % args.language.lower()])
    expected = {}
    for text in args.text:
        name, _, value = text.partition("=")
        expected[name] = value
    found = {name: value for (_, name), value in texts.items()}
    for name, value in expected.items():
        check("%s is %r" % (name, value), found.get(name) == value)
    unexpected = sorted(set(found) - set(expected))
    check("no other texts%s" % (" (%s)" % ", ".join(unexpected) if unexpected else ""),
          not unexpected)

    manifests = resources_of_type(pe, RT_MANIFEST)
    if not args.manifest:
        check("no manifest (a library runs under its program's)", not manifests)
    else:
        check("one manifest, resource 1 of type 24", [m[0] for m in manifests] == [1])
        try:
            document = xml.dom.minidom.parseString(manifests[0][1]) if manifests else None
        except Exception as error:  # a manifest Windows cannot read stops the program's start
            document = None
            print("  %s" % error)
        check("the manifest is well-formed XML", document is not None)
        if document is not None:
            def attributes(tag):
                return [{k: v for k, v in node.attributes.items()}
                        for node in document.getElementsByTagName(tag)]
            identity = attributes("assemblyIdentity")
            check("the manifest names the program and its version",
                  [(i.get("name"), i.get("version")) for i in identity] ==
                  [(args.file.replace("\\", "/").rsplit("/", 1)[-1].rsplit(".", 1)[0],
                    ".".join(map(str, numbers)))])
            check("the manifest asks to run with its user's own rights",
                  attributes("requestedExecutionLevel") ==
                  [{"level": "asInvoker", "uiAccess": "false"}])
            check("the manifest names Windows 7, 8, 8.1, 10 and 11 as supported",
                  sorted(a.get("Id") for a in attributes("supportedOS")) == sorted(SUPPORTED_OS))
            dpi = document.getElementsByTagName("dpiAware")
            check("the manifest declares the program DPI-unaware",
                  [d.firstChild.data.strip() for d in dpi] == ["false"])
            long_paths = document.getElementsByTagName("longPathAware")
            check("the manifest declares the program aware of long paths",
                  [d.firstChild.data.strip() for d in long_paths] == ["true"])

    if args.icon:
        expected_images = icon_file_images(args.icon)
        check("the first icon is the one of %s (%d images)" % (
            args.icon.rsplit("/", 1)[-1], len(expected_images or [])),
            bool(expected_images) and first_icon_images(pe) == expected_images)
    else:
        check("no icon", not resources_of_type(pe, RT_GROUP_ICON))

    if failures:
        print("--- texts")
        for (block_id, name), value in sorted(texts.items()):
            print("  %s %s = %r" % (block_id, name, value))
        for _, manifest in manifests:
            print("--- manifest")
            print(manifest.decode("utf-8", "replace"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
