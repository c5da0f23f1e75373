#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
set -euo pipefail
packages=(
  cmake g++ make                # build
  libgtest-dev libgmock-dev     # unit tests
  libbenchmark-dev              # bench/
  clang-14 libclang-rt-14-dev   # fuzz targets and sanitizers
  python3 python3-ezdxf         # DXF output checked by a real reader
  librsvg2-bin libxml2-utils    # SVG output rendered and checked
  dpkg-dev file                 # cpack -G DEB: the shared-library scan
  man-db bash-completion        # man pages and completion checked
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
