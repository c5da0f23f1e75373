# Checks shared by the install and package tests; sourced, not run.
# Each check prints what is wrong and counts it in $failures.

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The RUNPATH and RPATH entries of an ELF file, one per line.
runpaths() {
  [ "$(head -c 4 "$1")" = $'\x7fELF' ] || return 0  # a script has none
  readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' | tr ':' '\n'
}

# expect_runpath FILE WANTED: the file's only search path is WANTED ("" for none).
expect_runpath() {
  local file=$1 wanted=$2 got
  got=$(runpaths "$file")
  [ "$got" = "$wanted" ] || fail "$file: RUNPATH is '${got//$'\n'/:}', not '$wanted'"
}

# no_path_names FILE DIR...: the file's search paths name none of the folders.
no_path_names() {
  local file=$1 dir entry
  shift
  for dir in "$@"; do
    while IFS= read -r entry; do
      case $entry in *"$dir"*) fail "$file: RUNPATH entry '$entry' names $dir" ;; esac
    done < <(runpaths "$file")
  done
}

# run_ok WHAT COMMAND...: runs the command with a clean environment, so that
# nothing but its own RUNPATH can lead it to a library; keeps its output in
# $out and its standard error in $err.
run_ok() {
  local what=$1
  shift
  local status=0
  out=$(env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@" 2>"$tmp/stderr") || status=$?
  err=$(cat "$tmp/stderr")
  [ "$status" -eq 0 ] || fail "$what: exit status $status: $err"
  return "$status"
}

# loaded_from PROGRAM DRAWING LIBRARY: the folder, resolved, that the dynamic
# loader took LIBRARY from while PROGRAM read DRAWING.
loaded_from() {
  local folder
  folder=$(env -i PATH=/usr/bin:/bin LD_DEBUG=files "$1" --quiet "$2" --format json -o /dev/null 2>&1 >/dev/null |
    sed -n "s|.*calling init: \(.*\)/$3\$|\1|p" | head -n 1)
  [ -n "$folder" ] && realpath -m "$folder"
}

# expect_libraries_from PROGRAM DRAWING FOLDER: both libraries come from FOLDER.
expect_libraries_from() {
  local lib folder
  for lib in libwmxhost.so libvelder.so; do
    folder=$(loaded_from "$1" "$2" "$lib")
    [ "$folder" = "$(realpath -m "$3")" ] || fail "$1 loaded $lib from '$folder', not $3"
  done
}

# check_man PAGE: man -l shows the page without a warning, within 80 columns,
# with the sections a user looks for.
check_man() {
  local page=$1 text warnings section long
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: man -l warns: $warnings"
  text=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "$page: no $section section"
  done
  long=$(awk 'length > 80' <<<"$text")
  [ -z "$long" ] || fail "$page: lines wider than 80 columns: $long"
}

# The programs an install holds: mxdinfo only once it is built.
installed_programs() {
  local program
  for program in mxdimport mxdinfo mxdgen mxdcat; do
    [ -x "$build_bin/$program" ] && echo "$program"
  done
}

# run_programs ROOT WHAT MAN_SUFFIX: from the current folder, the programs in
# ROOT/bin run on the sample with their libraries and plug-in from
# ROOT/lib/velder, and their man pages (NAME.1MAN_SUFFIX) show. WHAT names the
# tree in failures.
run_programs() {
  local root=$1 what=$2 suffix=$3 format program
  if run_ok "$what mxdimport --help" "$root/bin/mxdimport" --help; then
    [[ $out == "usage: mxdimport "* ]] || fail "$what mxdimport --help printed: $out"
  fi
  if run_ok "$what mxdimport on the sample" "$root/bin/mxdimport" "$sample"; then
    grep -q '^read: yes$' <<<"$out" || fail "$what mxdimport: the summary does not say the sample was read: $out"
  fi
  for format in json svg dxf html pdf png; do
    run_ok "$what mxdimport to $format" "$root/bin/mxdimport" --quiet "$sample" -o "plate.$format" &&
      [ -s "plate.$format" ] || fail "$what mxdimport wrote no plate.$format"
  done
  grep -q '"read": true' plate.json || fail "$what mxdimport: plate.json does not say the sample was read"
  expect_libraries_from "$root/bin/mxdimport" "$sample" "$root/lib/velder"
  if run_ok "$what mxdgen sample" "$root/bin/mxdgen" sample generated.mxd; then
    cmp -s generated.mxd "$sample" || fail "$what mxdgen sample wrote another drawing than examples/plate.mxd"
  fi
  if [ -x "$root/bin/mxdinfo" ]; then
    run_ok "$what mxdinfo on the sample" "$root/bin/mxdinfo" "$sample"
  fi
  if [ -x "$root/bin/mxdcat" ]; then
    mkdir -p catalogued && cp "$sample" catalogued/
    run_ok "$what mxdcat update" "$root/bin/mxdcat" update catalogue.db catalogued -q &&
      run_ok "$what mxdcat find" "$root/bin/mxdcat" find catalogue.db --hole 10 &&
      { grep -q 'plate.mxd' <<<"$out" || fail "$what mxdcat find did not find the sample's bore: $out"; }
  fi
  for program in "${programs[@]}"; do
    check_man "$root/share/man/man1/$program.1$suffix"
  done
}
