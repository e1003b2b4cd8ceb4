#!/usr/bin/env bash
# Installs what is missing, builds SWCore and its command-line tool, and runs
# the default scene (or a scene given on the command line). Works from any
# folder: a scene path is taken from where you stand, and the outputs go
# there too (swcore-out/ unless the scene or --out says otherwise).
# Usage: bash path/to/scripts/run.sh [SCENE.json] [swcore run options]
set -euo pipefail
here="$(pwd)"
repo="$(cd "$(dirname "$0")/.." && pwd)"

bash "$repo/scripts/install-deps.sh"

cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo/build" -j "$(nproc)" --target swcore_cli
cd "$here"
"$repo/build/tools/swcore" run "$@"
