#!/usr/bin/env python3
"""Archives of the release that hold the same bytes whoever builds them, wherever and whenever.

  archive.py stamp FOLDER     sets the time of FOLDER and of everything in it to the release time
  archive.py zip OUT FOLDER   packs FOLDER (as its own top folder) into the ZIP OUT
These serve the Windows files; the Debian package and the TGZ are made by debian/rules.

The release time is SOURCE_DATE_EPOCH (the scripts set it to the release's date in
debian/changelog); without it, the present time. In the ZIP the entries come in name order (a
folder before what it holds), whatever order the file system lists them in, and carry no owner,
no time but the release time, and no build path. Folders get mode 0755 and files 0644 whatever
the umask.
"""
import os
import sys
import time
import zipfile


def release_time():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value is None:
        return int(time.time())
    if not value.isdigit():
        sys.exit(f"archive.py: SOURCE_DATE_EPOCH is not a number of seconds: {value!r}")
    return int(value)


def walk(folder):
    """The paths under FOLDER relative to it, folders before their content, in name order."""
    found = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        rel = os.path.relpath(root, folder)
        for name in dirs + files:
            found.append(os.path.normpath(os.path.join(rel, name)))
    return sorted(found, key=lambda p: p.split(os.sep))


def stamp(folder):
    when = release_time()
    for rel in walk(folder) + ["."]:
        os.utime(os.path.join(folder, rel), (when, when), follow_symlinks=False)


def make_zip(out, folder):
    # A ZIP has local times from 1980 on, in two-second steps.
    when = time.gmtime(max(release_time(), 315532800))
    date_time = (when.tm_year, when.tm_mon, when.tm_mday, when.tm_hour, when.tm_min,
                 when.tm_sec - when.tm_sec % 2)
    top = os.path.basename(os.path.normpath(folder))
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w") as archive:
        for rel in ["."] + walk(folder):
            path = os.path.join(folder, rel)
            name = top if rel == "." else f"{top}/{rel.replace(os.sep, '/')}"
            if os.path.isdir(path):
                info = zipfile.ZipInfo(name + "/", date_time)
                info.create_system = 3
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                info = zipfile.ZipInfo(name, date_time)
                info.create_system = 3
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    archive.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out)


def main(argv):
    commands = {"stamp": (stamp, 1), "zip": (make_zip, 2)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.exit(__doc__.split("\n\n")[1])
    function, _ = commands[argv[1]]
    function(*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
