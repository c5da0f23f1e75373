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
  lintian                       # the Debian package checked as Debian checks one
  man-db bash-completion        # man pages and completion checked
  chromium                      # the HTML viewer's browser tests
  libcairo2-dev pkg-config fonts-dejavu-core   # PDF and PNG output, its one font
  libxxhash-dev xxhash                          # the content hash of the inputs (--update), xxhsum checks it
  poppler-utils python3-matplotlib python3-pil # PDF read back, PNG decoded; DXF drawn by ezdxf's drawing add-on
  qpdf                                          # PDF structure checked (pages in larger units)
  shared-mime-info xdg-utils libglib2.0-bin     # the drawing type found as a file manager finds it
  desktop-file-utils                            # the desktop entry validated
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

# The viewer's browser tests run on the machine's own node and npm. Debian's
# come in only when there are none: a node installed otherwise brings its
# own npm, which Debian's npm would fight with.
node_packages=()
command -v node >/dev/null || node_packages+=(nodejs)
command -v npm >/dev/null || node_packages+=(npm)
if [ ${#node_packages[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${node_packages[@]}"
fi
# playwright-core as package-lock.json pins it; it drives the chromium above
# and downloads no browser of its own.
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -d "$root/node_modules/playwright-core" ]; then
  (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
fi
