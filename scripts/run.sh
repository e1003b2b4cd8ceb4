#!/usr/bin/env bash
# Installs what is missing, builds SWCore and its command-line tool, and runs
# the default scene (or a scene given on the command line).
# Usage: bash scripts/run.sh [SCENE.json] [swcore run options]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target swcore_cli
./build/tools/swcore run "$@"
