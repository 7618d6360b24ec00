#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Quick when everything is present: apt-get update runs only when something is missing.
# With --fuzz also the compiler the fuzzing build needs (scripts/fuzz.sh asks for it).
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libcurl4-openssl-dev libssl-dev zlib1g-dev libminizip-dev
  libcjson-dev libpugixml-dev libxml2-dev
  libcpp-httplib-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev bubblewrap xdg-dbus-proxy
  xvfb xauth fonts-wqy-microhei weston
  python3-pyatspi at-spi2-core dbus python3-gi gir1.2-gtk-3.0
  python3 python3-pyftpdlib curl time
  dpkg-dev librsvg2-bin lintian appstream desktop-file-utils man-db x11-utils
)
if [ "${1:-}" = --fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
