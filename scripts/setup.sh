#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine and builds the project.
# Usage: scripts/setup.sh        (build dir: build/)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ clang libclang-rt-14-dev cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.1-0-dev libpng-dev libjpeg-dev libvorbis-dev libogg-dev libcurl4-openssl-dev libssl-dev
  zlib1g-dev liblz4-dev libcrypt-dev libstb-dev libglew-dev libglfw3-dev libgl-dev libsdl2-dev
  libx11-dev xvfb xauth libgl1-mesa-dri mesa-utils xdotool
  imagemagick python3-pil python3-lz4 python3-bcrypt lz4 lhasa openssl vorbis-tools sox lua5.1
  libeigen3-dev libglm-dev strace libenet-dev fonts-dejavu-extra
  libsquish-dev python3-scipy python3-numpy pngcheck astcenc libglu1-mesa-dev xclip tesseract-ocr
  libspatialindex-dev
  libassimp-dev
  libcgal-dev libfcl-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

JOBS=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
