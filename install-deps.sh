#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need (as root).
set -euo pipefail
packages=(build-essential cmake ninja-build ccache pkg-config
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0
  libopenal-dev libvorbis-dev libsodium-dev liblua5.1-0-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core
  libstb-dev libjpeg-dev libpng-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  qt6-base-dev
  libgtest-dev libbenchmark-dev clang libclang-rt-dev
  xvfb x11-utils imagemagick xdotool)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
