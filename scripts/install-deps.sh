#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need, from Debian's packages. Only
# missing packages are installed; run as root (or through sudo).
set -euo pipefail
packages=(
  build-essential cmake ninja-build python3 pkg-config
  libsqlite3-dev libicu-dev libpugixml-dev libxbyak-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libmuparser-dev
  clang libclang-rt-dev
  libcli11-dev
  python3-dev pybind11-dev python3-pytest python3-numpy python3-numexpr
  libglib2.0-dev shared-mime-info
  qt6-base-dev qt6-svg-dev libxcb1-dev libx11-dev fonts-dejavu-core libcurl4-openssl-dev
  xvfb x11-utils
  xdotool dbus-daemon dbus-bin at-spi2-core python3-gi gir1.2-atspi-2.0
  dpkg-dev file lintian
  qt6-svg-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "All build dependencies are installed."
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
