#!/usr/bin/env bash
# scripts/setup.sh without --tests names no package that only the tests
# need, and with them adds to the same set; it runs no apt-get when all is
# installed and installs exactly what is missing. dpkg-query, apt-get, sudo,
# node and npm are stand-ins on PATH that say what they were asked, so
# nothing is installed.
# usage: setup_test.sh SETUP_SH
set -uo pipefail
setup=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check_lib.sh"

# Test tools and libraries, by the names Debian gives them.
test_only='gtest|gmock|benchmark|clang|valgrind|python|ezdxf|rsvg|libxml2-utils|poppler|qpdf|librecad|inkscape|xvfb|lintian|man-db|bash-completion|mime|xdg|glib2.0-bin|desktop-file|chromium|nodejs|npm'

mapfile -t build_set < <(bash "$setup" --list)
mapfile -t test_set < <(bash "$setup" --tests --list)
[ ${#build_set[@]} -gt 0 ] || fail "setup.sh --list names no package"
for p in "${build_set[@]}"; do
  grep -qxE "[a-z0-9.+-]*($test_only)[a-z0-9.+-]*" <<<"$p" && fail "setup.sh without --tests installs $p, which only the tests need"
  printf '%s\n' "${test_set[@]}" | grep -qxF "$p" || fail "setup.sh --tests leaves out $p, which the build needs"
done
for p in libgtest-dev clang-14 python3-ezdxf chromium lintian; do
  printf '%s\n' "${test_set[@]}" | grep -qxF "$p" || fail "setup.sh --tests does not install $p"
done

# The stand-ins. dpkg-query knows every package as installed but those in
# $MISSING; the others log their arguments.
bin=$tmp/bin
mkdir "$bin"
cat >"$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
for arg in "$@"; do
  case $arg in -*) continue ;; esac
  grep -qxF "$arg" <<<"${MISSING// /$'\n'}" || echo "ii  $arg"
done
EOF
for tool in apt-get npm; do
  printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\n' "$tool" >"$bin/$tool"
done
printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
printf '#!/bin/sh\nexit 0\n' >"$bin/node"
chmod +x "$bin"/*

# setup ARGS...: runs setup.sh on the stand-ins; its calls in $calls.
setup() {
  : >"$tmp/calls"
  PATH="$bin:$PATH" CALLS=$tmp/calls MISSING=${missing:-} bash "$setup" "$@" >"$tmp/out" 2>&1 ||
    fail "setup.sh $* failed: $(cat "$tmp/out")"
  calls=$(grep -v '^npm ' "$tmp/calls")
}

missing="" setup
[ -z "$calls" ] || fail "setup.sh with every package installed runs: $calls"
missing="" setup --tests
[ -z "$calls" ] || fail "setup.sh --tests with every package installed runs: $calls"

missing="libcairo2-dev cmake" setup
wanted="apt-get update -qq
apt-get install -y -qq --no-install-recommends cmake libcairo2-dev"
[ "$calls" = "$wanted" ] || fail "setup.sh with cmake and cairo missing runs '$calls', not '$wanted'"

missing="cmake qpdf" setup --dry-run
[ -z "$(cat "$tmp/calls")" ] || fail "setup.sh --dry-run runs: $(cat "$tmp/calls")"
[ "$(cat "$tmp/out")" = cmake ] || fail "setup.sh --dry-run with cmake and qpdf missing prints '$(cat "$tmp/out")', not cmake"
missing="cmake qpdf" setup --tests --dry-run
[ "$(grep -v '^npm ci$' "$tmp/out")" = $'cmake\nqpdf' ] ||
  fail "setup.sh --tests --dry-run with cmake and qpdf missing prints '$(cat "$tmp/out")'"

bash "$setup" --test >/dev/null 2>&1
[ $? -eq 2 ] || fail "setup.sh --test (a typing error) is not a usage error"

[ "$failures" -eq 0 ] || exit 1
echo "setup.sh: ${#build_set[@]} packages to build and run, ${#test_set[@]} with the tests"
