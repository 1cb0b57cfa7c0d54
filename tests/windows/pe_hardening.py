#!/usr/bin/env python3
"""Test of the hardening of the Windows programs and DLLs shipped, read from their PE headers
(python3-pefile), without wine:

- every program and DLL of the portable ZIP is relocatable and loaded at a random address
  (relocations kept, dynamic base, high entropy) and has DEP (NX compatible);
- the installer and its uninstaller have DEP, and claim ASLR only if they keep their
  relocations (a file without them is always loaded at its own base address);
- velbrina.exe is built with the stack protector and with fortify (it imports their checks from
  libssp-0.dll) and embeds its manifest: asInvoker, Windows 10 and 11 as supported systems,
  long paths, per-monitor v2 DPI awareness.

usage: pe_hardening.py ZIP SETUP UNINSTALLER"""
import os
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import pefile

from velbrina_test import Failure, report
from velbrina_test.pe import zip_programs

DYNAMIC_BASE = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"]
HIGH_ENTROPY = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA"]
NX_COMPAT = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]
RELOCS_STRIPPED = pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]
BASERELOC = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]

# The identifier of Windows 10 and 11 in a manifest's compatibility section.
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
NS = {
    "v1": "urn:schemas-microsoft-com:asm.v1",
    "v3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
}
# What velbrina.exe's manifest must say: (what, path in the manifest, the text or attribute
# expected, how it is read).
MANIFEST = [
    ("runs with its user's rights", ".//v3:requestedExecutionLevel", "asInvoker",
     lambda e: e.get("level")),
    ("asks for no access to other programs' windows", ".//v3:requestedExecutionLevel", "false",
     lambda e: e.get("uiAccess")),
    ("supports Windows 10 and 11", ".//compat:supportedOS", WINDOWS_10, lambda e: e.get("Id")),
    ("reads long paths", ".//v3:windowsSettings/ws2016:longPathAware", "true",
     lambda e: e.text.strip()),
    ("is per-monitor v2 DPI aware", ".//v3:windowsSettings/ws2016:dpiAwareness", "PerMonitorV2",
     lambda e: e.text.split(",")[0].strip()),
    ("is per-monitor DPI aware before Windows 10 1607", ".//v3:windowsSettings/ws2005:dpiAware",
     "true/pm", lambda e: e.text.strip()),
]


def relocatable(pe):
    directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[BASERELOC]
    return directory.Size > 0 and not pe.FILE_HEADER.Characteristics & RELOCS_STRIPPED


def address_problems(name, pe, need_aslr):
    """What is wrong with where the file is loaded and whether its data can run."""
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    wrong = []
    if not flags & NX_COMPAT:
        wrong.append(f"{name}: no DEP (NX compatible not set)")
    if need_aslr:
        missing = [what for what, ok in (("relocations", relocatable(pe)),
                                         ("dynamic base", flags & DYNAMIC_BASE),
                                         ("high entropy", flags & HIGH_ENTROPY)) if not ok]
        if missing:
            wrong.append(f"{name}: no ASLR: without {', '.join(missing)}")
    elif flags & (DYNAMIC_BASE | HIGH_ENTROPY) and not relocatable(pe):
        wrong.append(f"{name}: claims ASLR (DllCharacteristics {flags:#06x}) but has no "
                     f"relocations: always loaded at {pe.OPTIONAL_HEADER.ImageBase:#x}")
    return wrong


def imports(pe):
    """{DLL name in lower case: the names it is imported by}."""
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    found = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        names = {i.name.decode() for i in entry.imports if i.name}
        found.setdefault(entry.dll.decode().lower(), set()).update(names)
    return found


def manifest(pe):
    """The text of the program's embedded manifest, or None."""
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        if kind.id != RT_MANIFEST:
            continue
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = language.data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


def program_problems(pe):
    """What velbrina.exe lacks of the stack protector, fortify and its manifest."""
    wrong = []
    ssp = imports(pe).get("libssp-0.dll", set())
    if not {"__stack_chk_fail", "__stack_chk_guard"} <= ssp:
        wrong.append("velbrina.exe: not built with the stack protector (imports no "
                     "__stack_chk_fail and __stack_chk_guard from libssp-0.dll)")
    if not any(name.endswith("_chk") and name != "__stack_chk_fail" for name in ssp):
        wrong.append("velbrina.exe: not built with fortify (imports no __*_chk check from "
                     "libssp-0.dll)")
    text = manifest(pe)
    if text is None:
        return wrong + ["velbrina.exe: no manifest (RT_MANIFEST resource)"]
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        return wrong + [f"velbrina.exe: its manifest is not XML: {error}"]
    for what, path, expected, read in MANIFEST:
        found = [read(e) for e in root.findall(path, NS)]
        if expected not in found:
            wrong.append(f"velbrina.exe: its manifest does not say it {what} "
                         f"({path}: {found}, expected {expected!r})")
    return wrong


def problems(name, path, need_aslr):
    try:
        pe = pefile.PE(path, fast_load=True)
    except pefile.PEFormatError as error:
        return [f"{name} is not a PE file: {error}"]
    try:
        wrong = address_problems(name, pe, need_aslr)
        if name.endswith("/velbrina.exe"):
            wrong += program_problems(pe)
        return wrong
    finally:
        pe.close()


def test(zip_path, setup, uninstaller):
    with tempfile.TemporaryDirectory() as folder:
        shipped = [(name, path, True) for name, path in zip_programs(zip_path, folder)]
        if not any(name.endswith("/velbrina.exe") for name, _, _ in shipped):
            raise Failure(f"{zip_path} holds no velbrina.exe")
        shipped += [(os.path.basename(p), p, False) for p in (setup, uninstaller)]
        wrong = [line for name, path, need_aslr in shipped
                 for line in problems(name, path, need_aslr)]
    if wrong:
        raise Failure("\n  " + "\n  ".join(wrong))
    return f"{len(shipped)} files"


def main():
    return report("pe_hardening", test, *sys.argv[1:4])


if __name__ == "__main__":
    sys.exit(main())
