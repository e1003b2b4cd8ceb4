#!/usr/bin/env bash
# Checks, with Blender headless, that a baked run imports exactly: bakes a
# small scene with the swcore tool, builds it in Blender with
# tools/blender/swcore_import.py (rest OBJ + point cache on a Mesh Cache
# modifier) and compares the cached mesh at a middle frame with that frame's
# own OBJ, vertex by vertex, once through the MDD cache and once through PC2.
# The run starts at frame 3, so a wrong Frame Start on the modifier shows.
# Usage: bash scripts/blender-check.sh [build-dir]   (default: build; needs
# Debian's blender: bash scripts/install-deps.sh blender)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
swcore="$build_dir/tools/swcore"
if [[ ! -x "$swcore" ]]; then
  echo "blender-check: $swcore is missing; build the tool first (cmake --build $build_dir --target swcore_cli)" >&2
  exit 1
fi
if ! command -v blender >/dev/null; then
  echo "blender-check: blender is not installed (bash scripts/install-deps.sh blender)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 3 m patch (a few hundred vertices) under a swell and a little spectrum.
cat >"$work/scene.json" <<'EOF'
{
  "version": 1,
  "seed": 7,
  "frames": { "start": 3, "end": 11 },
  "surface": { "size": [3.0, 3.0], "polygonSize": 0.2, "frameRate": 25 },
  "waves": [
    { "kind": "gerstner", "direction": 30.0, "amplitude": 0.1, "wavelength": 2.0, "speed": 1.77 },
    { "kind": "spectrum", "trains": 4, "minFrequency": 0.5, "maxFrequency": 1.5, "heightScale": 0.05 }
  ],
  "outputs": { "directory": "out", "name": "surface", "formats": ["obj", "mdd", "pc2"] }
}
EOF
"$swcore" run "$work/scene.json" --out "$work/out" --quiet

middle=7
for cache in mdd pc2; do
  log="$work/blender-$cache.log"
  # --python-exit-code: a Python error in the script fails the check too.
  if ! blender -b --factory-startup --python-exit-code 1 --python tools/blender/swcore_import.py -- \
      "$work/out" --cache "$cache" --check "$middle" >"$log" 2>&1; then
    cat "$log" >&2
    echo "blender-check: $cache: the cached mesh at frame $middle differs from surface.$(printf %04d $middle).obj" >&2
    exit 1
  fi
  grep '^swcore_import:' "$log"
done
echo "blender-check: MDD and PC2 imports match the per-frame OBJ"
