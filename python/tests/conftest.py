"""Shared set-up of the swcore module's tests: the tool of the same build bakes the reference."""

import json
import os
import pathlib
import struct
import subprocess
import tempfile
import zlib

import numpy as np
import pytest


def tool_path():
    tool = os.environ.get("SWCORE_TOOL")
    if not tool or not os.path.exists(tool):
        pytest.skip("SWCORE_TOOL does not name the swcore tool of this build")
    return tool


@pytest.fixture
def workdir():
    base = os.environ.get("SWCORE_TEST_TMP")
    if base:
        os.makedirs(base, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=base) as d:
        yield pathlib.Path(d)


def bake(scene, directory, frames, formats="pc2,foam"):
    """Runs `swcore run` on the scene dict; returns the output folder."""
    directory.mkdir(parents=True, exist_ok=True)
    scene_file = directory / "scene.json"
    scene_file.write_text(json.dumps(scene))
    out = directory / "out"
    subprocess.run([tool_path(), "run", str(scene_file), "--frames", str(frames), "--format", formats,
                    "--out", str(out), "--quiet", "--overwrite"], check=True)
    return out


def read_pc2(path):
    """(frames, points, 3) float32 of a PC2 point cache."""
    data = pathlib.Path(path).read_bytes()
    assert data[:12] == b"POINTCACHE2\0"
    _version, points = struct.unpack_from("<ii", data, 12)
    samples = struct.unpack_from("<i", data, 28)[0]
    values = np.frombuffer(data, dtype="<f4", offset=32)
    assert values.size == samples * points * 3
    return values.reshape(samples, points, 3)


def read_grey_png(path):
    """(rows, columns) uint8 of an 8-bit grey PNG (any row filters)."""
    data = pathlib.Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack_from(">IIBB", body)
            assert depth == 8 and colour == 0
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    out = np.zeros((height, width), dtype=np.int32)
    prev = np.zeros(width, dtype=np.int32)
    stride = width + 1
    for y in range(height):
        f = raw[y * stride]
        line = np.frombuffer(raw, dtype=np.uint8, count=width, offset=y * stride + 1).astype(np.int32)
        row = np.zeros(width, dtype=np.int32)
        for x in range(width):
            a = row[x - 1] if x > 0 else 0
            b = prev[x]
            c = prev[x - 1] if x > 0 else 0
            if f == 0:
                p = 0
            elif f == 1:
                p = a
            elif f == 2:
                p = b
            elif f == 3:
                p = (a + b) // 2
            else:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            row[x] = (line[x] + p) & 0xFF
        out[y] = row
        prev = row
    return out.astype(np.uint8)
