#!/usr/bin/env bash
# Installs what is missing, builds SWCore with its tests, and runs every test.
# Usage: bash scripts/test.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${1:-build}
werror=OFF
if [[ "${CI:-}" == "true" ]]; then werror=ON; fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSWCORE_BUILD_TESTS=ON -DSWCORE_BUILD_PYTHON=ON -DSWCORE_WARNINGS_AS_ERRORS="$werror" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
