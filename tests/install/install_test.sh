#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere and
# runs the moved programs on the sample: they must find their libraries and
# the plug-in through $ORIGIN alone, never through the build tree.
# usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -uo pipefail
cmake=$1 build=$2 source=$3
build_bin=$build/bin
sample=$source/examples/plate.mxd
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check_lib.sh"

if ! "$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  echo "FAIL: cmake --install failed" >&2
  exit 1
fi
mapfile -t programs < <(installed_programs)

# What the install holds, and nothing of the build's own.
expected=(lib/velder/libvelder.so lib/velder/libwmxhost.so)
expected+=(share/mime/packages/velder.xml share/thumbnailers/velder.thumbnailer
           share/applications/velder-view.desktop bin/velder-view share/man/man1/velder-view.1)
for program in "${programs[@]}"; do
  expected+=("bin/$program" "share/man/man1/$program.1" "share/bash-completion/completions/$program")
done
for file in "${expected[@]}"; do
  [ -f "$tmp/prefix/$file" ] || fail "the install has no $file"
done
mapfile -t unexpected < <(cd "$tmp/prefix" && find . -type f | sed 's|^\./||' | sort |
  comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ ${#unexpected[@]} -eq 0 ] || fail "the install holds unexpected files: ${unexpected[*]}"
for program in "${programs[@]}"; do
  cmp -s "$source/completion/mxd.bash" "$tmp/prefix/share/bash-completion/completions/$program" ||
    fail "the installed completion for $program is not the project's"
done

# bash-completion finds each program's completion in the prefix's share/.
helpers=/usr/share/bash-completion/bash_completion
if [ -r "$helpers" ]; then
  for program in "${programs[@]}"; do
    loaded=$(XDG_DATA_DIRS="$tmp/prefix/share" BASH_COMPLETION_USER_DIR=/nonexistent bash -c \
      '. "$1" && __load_completion "$2" && complete -p "$2"' - "$helpers" "$program" 2>&1)
    [ "$loaded" = "complete -F _$program $program" ] || fail "bash-completion does not load the completion of $program: $loaded"
  done
fi

# Moved: nothing may lead back to the first prefix, the build or the sources.
mv "$tmp/prefix" "$tmp/moved"
root=$tmp/moved
for program in "${programs[@]}"; do
  expect_runpath "$root/bin/$program" '$ORIGIN/../lib/velder'
done
expect_runpath "$root/lib/velder/libvelder.so" '$ORIGIN'
expect_runpath "$root/lib/velder/libwmxhost.so" ''
for file in "$root"/bin/* "$root"/lib/velder/*; do
  no_path_names "$file" "$build" "$source" "$tmp/prefix"
done

cd "$tmp"
run_programs "$root" moved ""

# A link to the program elsewhere (a user's ~/bin) finds what the program does.
mkdir "$tmp/links"
ln -s "$root/bin/mxdimport" "$tmp/links/mxdimport"
expect_libraries_from "$tmp/links/mxdimport" "$sample" "$root/lib/velder"

# The plug-in beside the program comes first; with none anywhere the error
# names both places.
printf 'not a library\n' >"$root/bin/libvelder.so"
status=0
err=$(env -i PATH=/usr/bin:/bin "$root/bin/mxdimport" "$sample" 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] && [[ $err == "mxdimport: cannot load plug-in: $root/bin/libvelder.so: "* ]] ||
  fail "a plug-in beside the program is not the one loaded (status $status): $err"
rm "$root/bin/libvelder.so" "$root/lib/velder/libvelder.so"
status=0
err=$(env -i PATH=/usr/bin:/bin "$root/bin/mxdimport" "$sample" 2>&1 >/dev/null) || status=$?
wanted="mxdimport: cannot find the plug-in: neither $root/bin/libvelder.so nor $root/lib/velder/libvelder.so exists; use --plugin"
[ "$status" -eq 1 ] && [ "$err" = "$wanted" ] || fail "without a plug-in (status $status): '$err', not '$wanted'"

[ "$failures" -eq 0 ] || exit 1
echo "install in $root: ${programs[*]} run from the moved prefix"
