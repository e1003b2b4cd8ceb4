#!/usr/bin/env bash
# Installs what is missing, builds SWCore, and runs the default scene.
# Usage: bash scripts/run.sh [extra arguments for the run]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target swcore_example
./build/examples/swcore_example "$@"
