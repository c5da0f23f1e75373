#!/usr/bin/env bash
# Installs the Debian packages that are missing: by default those that build
# and run the programs, with --tests also those of the tests and checks.
usage() {
  cat <<'EOF'
usage: scripts/setup.sh [--tests] [--list | --dry-run]
  (none)     install what building and running the programs needs
  --tests    and what the tests, fuzz targets and benchmarks need, and npm ci
  --list     print the Debian packages of that set, one a line; install nothing
  --dry-run  print the Debian packages (and npm ci) it would install; install nothing
EOF
}
set -euo pipefail

tests=false mode=install
for arg in "$@"; do
  case $arg in
    --tests) tests=true ;;
    --list) mode=list ;;
    --dry-run) mode=dry-run ;;
    -h|--help) usage; exit 0 ;;
    *) echo "setup.sh: unknown option '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done

packages=(
  cmake g++ make                               # build
  libcairo2-dev pkg-config fonts-dejavu-core   # PNG drawn with cairo; the one font of PDF and PNG
  libfontconfig-dev                            # the font found where the system keeps it
  libharfbuzz-dev                              # PDF fonts embedded as subsets (HarfBuzz's subsetter)
  libdeflate-dev                               # compressed streams
  libsqlite3-dev libxxhash-dev                 # the catalogue of an archive and its content hashes
  dpkg-dev file                                # cpack -G DEB: the shared-library scan
)
if $tests; then
  packages+=(
    libgtest-dev libgmock-dev                  # unit tests
    clang-14 libclang-rt-14-dev                # fuzz targets and sanitizers
    valgrind                                   # the fuzz corpus replayed under valgrind
    python3 python3-ezdxf                      # DXF output checked by a real reader
    python3-matplotlib python3-pil             # DXF drawn by ezdxf's drawing add-on, PNG decoded
    librsvg2-bin libxml2-utils                 # SVG output rendered and checked
    poppler-utils qpdf                         # PDF read back, its structure checked
    xxhash                                     # the manifest's content hashes checked by xxhsum
    librecad inkscape xvfb xauth               # DXF and SVG opened by the CAD and drawing programs, headless
    lintian                                    # the Debian package checked as Debian checks one
    man-db bash-completion                     # man pages and completion checked
    shared-mime-info xdg-utils libglib2.0-bin  # the drawing type found as a file manager finds it
    desktop-file-utils                         # the desktop entry validated
    chromium                                   # the HTML viewer's browser tests
  )
fi

if [ "$mode" = list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# One query for all: with everything in place, no apt-get runs.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
            awk '$1 == "ii" { print $2 }') || true
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done
# The viewer's browser tests run on the machine's own node and npm. Debian's
# come in only when there are none: a node installed otherwise brings its
# own npm, which Debian's npm would fight with.
if $tests; then
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
# playwright-core as package-lock.json pins it; it drives the chromium above
# and downloads no browser of its own.
npm_ci=false
$tests && [ ! -d "$root/node_modules/playwright-core" ] && npm_ci=true

if [ "$mode" = dry-run ]; then
  [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
  if $npm_ci; then echo "npm ci"; fi
  exit 0
fi

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if $npm_ci; then
  (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
fi
