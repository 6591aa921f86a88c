#!/usr/bin/env bash
# Installs every system package Orvane needs to build, test and run, when missing.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libfltk1.3-dev libpng-dev
          xvfb xdotool x11-apps imagemagick netpbm xdg-utils openmpi-bin libopenmpi-dev man-db
          clang libclang-rt-14-dev)  # the fuzz targets (scripts/fuzz.sh): clang and its libFuzzer
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}"
fi
