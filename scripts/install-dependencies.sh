#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing arflow need,
# skipping those already present.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev libgl-dev
  fonts-dejavu-core
  clang libclang-rt-14-dev
  libeigen3-dev libspectra-dev libboost-math-dev nlohmann-json3-dev libcli11-dev
  libbiosig-dev biosig-tools
  libfftw3-dev
  libopenblas-dev liblapacke-dev
  python3 python3-numpy python3-scipy python3-pandas python3-statsmodels
  strace
  libssl-dev
  snakemake
  python3-dev pybind11-dev python3-pytest python3-mne python3-matplotlib
  libmatio-dev libnetcdf-dev python3-h5py python3-xarray python3-h5netcdf
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Run as root, or install sudo, to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
