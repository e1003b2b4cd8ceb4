#!/usr/bin/env bash
# How much a run writing OBJ and PLY costs beside the same run writing only
# MDD: the default scene's waves on a 1 cm grid (1 155 577 vertices), 5
# frames, without its foam layer, in a scratch folder. Each measured run follows an unmeasured run of the same
# kind (on some machines the first touch of memory the previous run freed is
# slow, which would land on whichever run comes first), the two kinds
# alternate, and the medians of wall time, the run's own timings (run.json)
# and peak memory are printed with the ratio of the walls.
#
# Usage: bash scripts/bench-outputs.sh [SWCORE_BINARY] [ROUNDS]
#   SWCORE_BINARY  the tool to measure (default: build/tools/swcore)
#   ROUNDS         rounds of the two kinds (default 8)
# The disk takes about 1.5 GB a round; on a shared machine run it at the
# highest CPU weight you may, and read the spread as well as the medians.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
tool="$(realpath "${1:-$repo/build/tools/swcore}")"
rounds="${2:-8}"
work="$(mktemp -d "${TMPDIR:-/tmp}/swcore-bench-outputs.XXXXXX")"
trap 'rm -rf "$work"' EXIT

python3 - "$repo/scenes/default.json" "$tool" "$rounds" "$work" <<'EOF'
import json, os, shutil, statistics, subprocess, sys, time

scene_path, tool, rounds, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
scene = json.load(open(scene_path))
scene["surface"]["polygonSize"] = 0.01
scene["frames"] = {"start": 1, "end": 5}
scene.pop("foam", None)  # the waves alone: foam is simulation time both runs share
big = os.path.join(work, "scene.json")
json.dump(scene, open(big, "w"), indent=1)
out = os.path.join(work, "out")


def run(formats):
    """One run: wall seconds, run.json's timings and the peak memory in MB."""
    shutil.rmtree(out, ignore_errors=True)
    os.sync()
    start = time.monotonic()
    child = subprocess.Popen([tool, "run", big, "--out", out, "--format", formats, "--quiet", "--force",
                              "--overwrite"])
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("swcore run --format %s failed" % formats)
    t = json.load(open(os.path.join(out, "run.json")))["timings"]
    return [wall, t["setupSeconds"], t["simulationSeconds"], t["writingSeconds"], usage.ru_maxrss / 1024]


rows = {"mdd": [], "obj,ply": []}
for r in range(rounds):
    for formats in rows:
        run(formats)  # the unmeasured run before each measured one
        rows[formats].append(run(formats))
    print("round %d of %d done" % (r + 1, rounds), file=sys.stderr)
shutil.rmtree(out, ignore_errors=True)

print("%-8s %8s %8s %8s %8s %9s   walls" % ("formats", "wall", "setup", "sim", "writing", "peak MB"))
medians = {}
for formats, values in rows.items():
    columns = list(zip(*values))
    medians[formats] = [statistics.median(c) for c in columns]
    print("%-8s %7.2fs %7.2fs %7.2fs %7.2fs %9.0f   %s"
          % (formats, *medians[formats], " ".join("%.2f" % w for w in sorted(columns[0]))))
print("OBJ+PLY against MDD only: %.2fx (medians of %d round%s)"
      % (medians["obj,ply"][0] / medians["mdd"][0], rounds, "" if rounds == 1 else "s"))
EOF
