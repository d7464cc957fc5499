"""Writes a zip whose bytes depend only on the files' contents and names: entries in sorted order,
each with the time of SOURCE_DATE_EPOCH (1980-01-01 without it) and 0644 permissions, names
marked UTF-8.

    stable_zip.py OUT.zip ROOT [PREFIX]   every file under ROOT, named PREFIX + its path under ROOT
"""
import os
import sys
import time
import zipfile


def main():
    out, root = sys.argv[1], sys.argv[2]
    prefix = sys.argv[3] if len(sys.argv) > 3 else ""
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    # A zip's times have no zone: the commit's time in UTC, whatever the builder's TZ. The format
    # starts in 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    names = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        names += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    with zipfile.ZipFile(out + ".part", "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(names, key=lambda n: n.split(os.sep)):
            info = zipfile.ZipInfo(prefix + name.replace(os.sep, "/"), stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            with open(os.path.join(root, name), "rb") as f:
                z.writestr(info, f.read())
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
