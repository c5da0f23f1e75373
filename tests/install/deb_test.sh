#!/usr/bin/env bash
# Builds the Debian package, checks what it holds and declares, unpacks it
# into a temporary folder and runs the programs from there. Nothing is
# installed into the system.
# usage: deb_test.sh CPACK BUILD_DIR SOURCE_DIR
set -uo pipefail
cpack=$1 build=$2 source=$3
build_bin=$build/bin
sample=$source/examples/plate.mxd
for tool in dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check_lib.sh"

# The debug output carries the scan's warnings.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" -D CPACK_DEBIAN_PACKAGE_DEBUG=ON >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
mapfile -t debs < <(find "$tmp/package" -maxdepth 1 -name '*.deb')
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL: cpack made ${#debs[@]} packages, not one: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}
mapfile -t programs < <(installed_programs)

# The contents: the programs in /usr/bin, the libraries in /usr/lib/velder, man
# pages gzipped as Debian keeps them, the completion; all owned by root.
expected=(usr/lib/velder/libvelder.so usr/lib/velder/libwmxhost.so)
for program in "${programs[@]}"; do
  expected+=("usr/bin/$program" "usr/share/man/man1/$program.1.gz" "usr/share/bash-completion/completions/$program")
done
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c cannot list $deb"
files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing" | sort)
[ "$files" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "the package holds $(echo $files), not $(echo "${expected[@]}")"
awk '$2 != "root/root" { exit 1 }' <<<"$listing" || fail "the package holds files not owned by root: $listing"
for program in "${programs[@]}"; do
  grep -q "^-rwxr-xr-x .* \./usr/bin/$program\$" <<<"$listing" || fail "/usr/bin/$program is not mode 0755"
done
for lib in libvelder.so libwmxhost.so; do
  grep -q "^-rw-r--r-- .* \./usr/lib/velder/$lib\$" <<<"$listing" || fail "/usr/lib/velder/$lib is not mode 0644"
done

# The control fields: the shared-library scan found the system's libraries
# and knew libwmxhost.so for the package's own.
depends=$(dpkg-deb -f "$deb" Depends)
depends_on=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for needed in libc6 libstdc++6 libgcc-s1 libcairo2 fonts-dejavu-core; do
  grep -qxF "$needed" <<<"$depends_on" || fail "Depends does not name $needed: '$depends'"
done
grep -q wmxhost <<<"$depends" && fail "Depends names the package's own library: '$depends'"
[ "$(dpkg-deb -f "$deb" Package)" = velder ] || fail "the package is not named velder"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "the package is not for $(dpkg --print-architecture)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package names no maintainer"
grep -q 'dpkg-shlibdeps: warning: cannot find library' "$tmp/cpack.log" &&
  fail "the shared-library scan missed a library: $(grep 'cannot find library' "$tmp/cpack.log")"

# Unpacked anywhere, the programs run from its usr/bin.
dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x cannot unpack $deb"
root=$tmp/root/usr
cd "$tmp"
run_programs "$root" unpacked .gz
for file in "$root"/bin/* "$root"/lib/velder/*; do
  no_path_names "$file" "$build" "$source"
done

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): ${programs[*]} run unpacked; Depends: $depends"
