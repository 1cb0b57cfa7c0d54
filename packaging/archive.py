#!/usr/bin/env python3
"""Archives of the release that hold the same bytes whoever builds them, wherever and whenever.

  archive.py stamp FOLDER     sets the time of FOLDER and of everything in it to the release time
  archive.py zip OUT FOLDER   packs FOLDER (as its own top folder) into the ZIP OUT
  archive.py tgz FILE         rewrites the .tar.gz FILE with its entries in name order
  archive.py deb FILE         rewrites the DEB FILE so that nothing of the machine is left in it
In both, folders get mode 0755 whatever the umask of the build.

The release time is SOURCE_DATE_EPOCH (the scripts set it to the time of the last commit); without
it, the present time. In every archive the entries come in name order (a folder before what it
holds), whatever order the file system lists them in, and carry no owner but root, no time but the
release time, and no build path; gzip headers carry neither a time nor a file name.
"""
import gzip
import io
import os
import sys
import tarfile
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


def tgz(path):
    when = release_time()
    with tarfile.open(path, "r:gz") as archive:
        entries = [(m, archive.extractfile(m).read() if m.isfile() else None)
                   for m in archive.getmembers()]
    entries.sort(key=lambda e: os.path.normpath(e[0].name).split("/"))
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for member, content in entries:
            member.mtime = min(member.mtime, when)
            folder_mode(member)
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            member.pax_headers = {}
            archive.addfile(member, io.BytesIO(content) if content is not None else None)
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(gzip_bytes(data.getvalue()))
    os.replace(tmp, path)


def folder_mode(member):
    """A folder gets 0755, as Debian's policy has it, whatever the umask of the build gave it
    (0700 under a umask of 077, which would keep every user out of the installed program)."""
    if member.isdir():
        member.mode = 0o755


def with_folder_modes(data_tar):
    """The uncompressed tar data_tar with every folder's mode 0755, all else kept."""
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(data_tar)) as old, \
            tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as new:
        for member in old.getmembers():
            content = old.extractfile(member).read() if member.isfile() else None
            folder_mode(member)
            new.addfile(member, io.BytesIO(content) if content is not None else None)
    return out.getvalue()


def gzip_bytes(data):
    out = io.BytesIO()
    with gzip.GzipFile("", "wb", 9, out, mtime=0) as f:
        f.write(data)
    return out.getvalue()


def installed_size(data_tar):
    """The Installed-Size of the files in data_tar, counted as dpkg-gencontrol counts it: KiB
    rounded up for each file and symbolic link, 1 for anything else."""
    total = 0
    with tarfile.open(fileobj=io.BytesIO(data_tar)) as archive:
        for member in archive.getmembers():
            if os.path.normpath(member.name) == ".":
                continue
            if member.isfile():
                total += -(-member.size // 1024)
            elif member.issym():
                total += -(-len(member.linkname) // 1024)
            else:
                total += 1
    return total


def deb(path):
    """cpack writes the members of the DEB's ar archive with the modes the umask gave them, and
    counts the size of each folder of its staging tree as the file system reports it into
    Installed-Size (4096 bytes on ext4, less on tmpfs): the members get mode 0644 and the release
    time, and Installed-Size is counted from the files alone."""
    when = release_time()
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:8] != b"!<arch>\n":
        sys.exit(f"archive.py: {path} is not a DEB")
    members, at = [], 8
    while at < len(raw):
        header = raw[at:at + 60]
        size = int(header[48:58])
        members.append([header[:16], raw[at + 60:at + 60 + size]])
        at += 60 + size + size % 2
    names = [m[0].decode().rstrip(" /") for m in members]
    if names[0] != "debian-binary" or not names[1].startswith("control.tar.gz") or \
            not names[2].startswith("data.tar"):
        sys.exit(f"archive.py: {path} holds {names}, not a DEB of cpack's")

    if names[2] not in ("data.tar.gz", "data.tar"):
        sys.exit(f"archive.py: {path} holds {names[2]}, not a gzip or plain data.tar")
    data_tar = gzip.decompress(members[2][1]) if names[2].endswith(".gz") else members[2][1]
    data_tar = with_folder_modes(data_tar)
    members[2][1] = gzip_bytes(data_tar) if names[2].endswith(".gz") else data_tar
    size = installed_size(data_tar)
    control = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(gzip.decompress(members[1][1]))) as old, \
            tarfile.open(fileobj=control, mode="w", format=tarfile.GNU_FORMAT) as new:
        for member in old.getmembers():
            content = old.extractfile(member).read() if member.isfile() else None
            if os.path.normpath(member.name) == "control":
                lines = [f"Installed-Size: {size}" if line.startswith("Installed-Size:") else line
                         for line in content.decode().split("\n")]
                content = "\n".join(lines).encode()
                member.size = len(content)
            member.mtime = min(member.mtime, when)
            new.addfile(member, io.BytesIO(content) if content is not None else None)
    members[1][1] = gzip_bytes(control.getvalue())

    out = bytearray(b"!<arch>\n")
    for name, data in members:
        out += name + f"{when:<12}{0:<6}{0:<6}{0o100644:<8o}{len(data):<10}".encode() + b"`\n"
        out += data + (b"\n" if len(data) % 2 else b"")
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, path)


def main(argv):
    commands = {"stamp": (stamp, 1), "zip": (make_zip, 2), "tgz": (tgz, 1), "deb": (deb, 1)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.exit(__doc__.split("\n\n")[1])
    function, _ = commands[argv[1]]
    function(*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
