#!/usr/bin/env bash
# Installs the Debian 12 packages SWCore needs to build, test and run.
# Idempotent: runs apt-get only when a package is missing.
# Usage: bash scripts/install-deps.sh [fuzz] [blender]
#   fuzz: also clang with libFuzzer; blender: also Blender (scripts/blender-check.sh)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev
  gemmi-dev libfftw3-dev
  libstb-dev pngcheck libopenexr-dev openexr
  assimp-utils
  libmuparser-dev
  pybind11-dev python3-dev python3-numpy python3-pytest
)
# Fuzzing (scripts/fuzz.sh) needs clang with its libFuzzer runtime.
for extra in "$@"; do
  case "$extra" in
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    # The headless check that baked runs import exactly in Blender.
    blender) packages+=(blender) ;;
    *) echo "install-deps: unknown option '$extra' (fuzz, blender)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
