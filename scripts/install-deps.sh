#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: one apt-get update, then only the packages that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang lld libclang-rt-dev
  qt6-base-dev qt6-svg-dev libgl-dev libjpeg62-turbo-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  fonts-liberation2 xvfb xauth libjpeg-turbo-progs poppler-utils
  libboost-dev python3-numpy python3-scipy
  libzip-dev libisal-dev pkg-config python3-openpyxl python3-pandas python3-clevercsv
  dpkg-dev fakeroot file lintian desktop-file-utils appstream librsvg2-bin man-db adduser
  xdotool libpq-dev postgresql
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
