#!/usr/bin/env python3
"""Writes host/icons/icon.png from the default window icon's pixel table in config/default_icon.h,
so that the packaging icon and the window icon are the same picture. Run again after changing the table."""
import re
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
table = (ROOT / "config" / "default_icon.h").read_text()

palette = {
    key: bytes(int(v) for v in rgba)
    for key, *rgba in re.findall(r"\{'(.)',\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\}", table)
}
rows = re.findall(r'^\s*"([^"]*)",\s*$', table, re.MULTILINE)
if len(palette) != 7 or len(rows) != 32 or any(len(r) != 32 for r in rows):
    sys.exit("make_icon: config/default_icon.h does not hold a 7-colour 32 x 32 table")


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


# Filter byte 0 (none) before every row of RGBA pixels.
raw = b"".join(b"\0" + b"".join(palette[key] for key in row) for row in rows)
png = (
    b"\x89PNG\r\n\x1a\n"
    + chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 6, 0, 0, 0))
    + chunk(b"IDAT", zlib.compress(raw, 9))
    + chunk(b"IEND", b"")
)
out = ROOT / "host" / "icons" / "icon.png"
out.parent.mkdir(parents=True, exist_ok=True)
out.write_bytes(png)
print(f"wrote {out.relative_to(ROOT)}")
