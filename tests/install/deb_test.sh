#!/usr/bin/env bash
# Builds the Debian package, checks what it holds and declares, has lintian
# check it, unpacks it into a temporary folder and runs the programs from
# there. Nothing is installed into the system.
# usage: deb_test.sh CPACK BUILD_DIR SOURCE_DIR
set -uo pipefail
cpack=$1 build=$2 source=$3
build_bin=$build/bin
sample=$source/examples/plate.mxd
. "$(dirname "$0")/need_tools.sh"
need_tools dpkg-deb dpkg-shlibdeps file lintian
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
# pages gzipped as Debian keeps them, the completion, the copyright, the
# changelog and lintian's overrides; all owned by root.
doc=usr/share/doc/velder
overrides=usr/share/lintian/overrides/velder
data=("$doc/copyright" "$doc/changelog.Debian.gz" "$overrides")
expected=(usr/lib/velder/libvelder.so usr/lib/velder/libwmxhost.so "${data[@]}")
expected+=(usr/share/mime/packages/velder.xml usr/share/thumbnailers/velder.thumbnailer
           usr/share/applications/velder-view.desktop usr/bin/velder-view usr/share/man/man1/velder-view.1.gz)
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
for file in "${data[@]}"; do
  grep -q "^-rw-r--r-- .* \./$file\$" <<<"$listing" || fail "/$file is not mode 0644"
done

# The control fields: the shared-library scan found the system's libraries
# and knew libwmxhost.so for the package's own.
depends=$(dpkg-deb -f "$deb" Depends)
depends_on=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for needed in libc6 libstdc++6 libgcc-s1 libcairo2 fonts-dejavu-core; do
  grep -qxF "$needed" <<<"$depends_on" || fail "Depends does not name $needed: '$depends'"
done
grep -q wmxhost <<<"$depends" && fail "Depends names the package's own library: '$depends'"
[ "$(dpkg-deb -f "$deb" Recommends)" = xdg-utils ] ||
  fail "Recommends is '$(dpkg-deb -f "$deb" Recommends)', not xdg-utils, which velder-view opens its page with"
[ "$(dpkg-deb -f "$deb" Package)" = velder ] || fail "the package is not named velder"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "the package is not for $(dpkg --print-architecture)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package names no maintainer"
grep -q 'dpkg-shlibdeps: warning: cannot find library' "$tmp/cpack.log" &&
  fail "the shared-library scan missed a library: $(grep 'cannot find library' "$tmp/cpack.log")"

# Lintian finds no error and no warning, and every override in the package
# still matches a finding (else it would hide nothing, or a new one).
lintian_out=$(lintian --display-info --show-overrides "$deb" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "lintian failed (status $status): $lintian_out"
problems=$(grep -E '^[EW]: |unused-override|mismatched-override' <<<"$lintian_out")
[ -z "$problems" ] || fail "lintian reports: $problems"

# Unpacked anywhere, the programs run from its usr/bin.
dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x cannot unpack $deb"
root=$tmp/root/usr
cd "$tmp"
run_programs "$root" unpacked .gz
for file in "$root"/bin/* "$root"/lib/velder/*; do
  no_path_names "$file" "$build" "$source"
done

# The copyright in the machine-readable format, every file under a licence.
copyright=$tmp/root/$doc/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "$doc/copyright is not in the machine-readable format: $(head -n 1 "$copyright")"
grep -qx 'Files: \*' "$copyright" && grep -q '^License: [^ ]' "$copyright" ||
  fail "$doc/copyright gives no licence for every file: $(cat "$copyright")"
# The changelog gzipped with no name and no time stamp (bytes 4 to 7 of the
# header; a stored name sets flag bit 3 of byte 3), its latest entry for the
# package's own version.
changelog=$tmp/root/$doc/changelog.Debian.gz
header=$(od -An -tx1 -N8 "$changelog" | tr -d ' \n')
[[ $header == 1f8b08[0-9a-f][0-9a-f]00000000 ]] && (( (0x${header:6:2} & 0x08) == 0 )) ||
  fail "$doc/changelog.Debian.gz keeps a name or time stamp (header $header)"
version=$(dpkg-deb -f "$deb" Version)
top=$(gzip -dc "$changelog" | head -n 1)
[[ $top == "velder ($version) "* ]] || fail "the changelog's latest entry is '$top', not for $version"
# The ldconfig calls overridden are all the maintainer scripts do.
dpkg-deb -e "$deb" "$tmp/control" || fail "dpkg-deb -e cannot unpack the control files of $deb"
for script in postinst postrm; do
  [ -f "$tmp/control/$script" ] || continue
  code=$(grep -vE '^[[:space:]]*(#.*|set -e|if \[ "\$1" = "[a-z]+" \]; then|fi|ldconfig)?$' "$tmp/control/$script")
  [ -z "$code" ] || fail "$script does more than call ldconfig, which lintian's override allows: $code"
done

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): ${programs[*]} run unpacked; Depends: $depends"
