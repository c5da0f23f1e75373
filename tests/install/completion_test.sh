#!/usr/bin/env bash
# The bash completion, driven as bash-completion drives it: options, their
# values and drawings for each program, and every option that a program's
# own usage text names.
# usage: completion_test.sh COMPLETION_SCRIPT BIN_DIR
set -uo pipefail
script=$1 bin=$2
helpers=/usr/share/bash-completion/bash_completion
if [ ! -r "$helpers" ]; then
  echo "SKIP: bash-completion is not installed (scripts/setup.sh --tests installs it)"
  exit 77
fi
# bash-completion reads the user's settings; none here.
export BASH_COMPLETION_USER_DIR=/nonexistent BASH_COMPLETION_USER_FILE=/dev/null
. "$helpers"
. "$script"
failures=0

# What <Tab> offers at the end of LINE, sorted, one per line.
complete_line() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort
}

# expect LINE OFFERED...: <Tab> at the end of LINE offers exactly OFFERED.
expect() {
  local line=$1 got wanted
  shift
  got=$(complete_line "$line")
  wanted=$(printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort)
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: '$line<Tab>' offers [${got//$'\n'/ }], not [${wanted//$'\n'/ }]" >&2
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir archive out
touch a.mxd B.MXD c.Mxd notes.txt model.json picture.svg plugin.so -- --odd.mxd

# Drawings in any case of the extension, and folders to go into.
expect "mxdimport " --odd.mxd B.MXD a.mxd archive c.Mxd out
expect "mxdimport --quiet a" a.mxd archive
expect "mxdinfo --json " --odd.mxd B.MXD a.mxd archive c.Mxd out
# After --, a word that starts with a dash is a file.
expect "mxdimport -- --" --odd.mxd
expect "mxdinfo -- --o" --odd.mxd
# Into folders whose names hold letters outside ASCII; a folder named like a
# drawing offered once.
mkdir -p archive/Prüfung/Jahr archive/Prüfung/alt.mxd
touch archive/Prüfung/x.mxd archive/Prüfung/y.txt
expect "mxdimport archive/Prüfung/" archive/Prüfung/Jahr archive/Prüfung/alt.mxd archive/Prüfung/x.mxd
expect "mxdinfo archive/Pr" archive/Prüfung

# Options and their values.
expect "mxdimport --for" --format
expect "mxdimport --p" --paper --plugin --portrait
expect "mxdimport --format " dxf html json pdf png svg
expect "mxdimport -d out --format dxf,p" dxf,pdf dxf,png
expect "mxdimport -d out --format svg,json,d" svg,json,dxf
expect "mxdimport --paper A" A0 A1 A2 A3 A4
expect "mxdimport --dxf-version " 12 2000
expect "mxdimport --scale f" fit
# The lists: the next entry after a comma, and fit only alone.
expect "mxdimport --paper A4,A" A4,A0 A4,A1 A4,A2 A4,A3 A4,A4
expect "mxdimport --paper A4,f" ""
expect "mxdimport --scale 1:1,1:5" 1:1,1:5 1:1,1:50
expect "mxdimport --title-b" --title-block
expect "mxdimport --title " ""
expect "mxdimport -d " archive out
expect "mxdimport --plugin " archive out plugin.so
expect "mxdimport --report " - archive model.json out
expect "mxdimport -d out --report-format " csv json jsonl
expect "mxdimport a.mxd -o " - archive model.json out picture.svg
expect "mxdimport -j " ""
expect "mxdimport -d out --files-from " - --odd.mxd B.MXD a.mxd archive c.Mxd model.json notes.txt out picture.svg plugin.so
expect "mxdimport -d out --exclude " ""
expect "mxdimport -d out --f" --files-from --follow-links --format --from0
expect "mxdimport --layers " ""
expect "mxdinfo --" --help --json --max-memory --records --version
expect "mxdinfo --max-memory " ""
# A value after '=' completes as after a space.
expect "mxdimport --format=s" svg
expect "mxdimport -d out --format=dxf,p" dxf,pdf dxf,png
expect "mxdimport --paper=A" A0 A1 A2 A3 A4
expect "mxdimport --jobs=" ""
expect "mxdimport --quiet=" ""
expect "mxdimport -" --all-layers --annotations --circles-as-circles --contours --delete --dry-run --dxf-profile \
  --dxf-version --exclude --files-from --follow-links --format --from0 --help --holes --include --jobs \
  --join-tolerance --landscape --layer-map --layers --margin --max-memory --mono --one-pdf --paper --plugin \
  --portrait --quiet --report --report-format --scale --scale-label --size --strict --threads --thumbnail \
  --timeout --title --title-block \
  --transparent --update --verbose --version -0 -d -h -j -n -o -q -v
expect "mxdimport --dxf-profile " cam drawing
expect "mxdimport --holes " both circles points

# mxdgen: the command, then its operands in order.
expect "mxdgen " sample synthetic
expect "mxdgen s" sample synthetic
expect "mxdgen sample " --odd.mxd B.MXD a.mxd archive c.Mxd out
expect "mxdgen sample x.mxd " ""
expect "mxdgen synthetic " ""
expect "mxdgen synthetic 100 " --odd.mxd B.MXD a.mxd archive c.Mxd out
expect "mxdgen synthetic 100 x.mxd --" --help --seed --version
expect "mxdgen synthetic 100 x.mxd --seed " ""
expect "mxdgen synthetic 100 x.mxd --seed=" ""
# Options anywhere, as the program takes them.
expect "mxdgen --seed 5 " sample synthetic
expect "mxdgen --seed=5 synthetic 100 " --odd.mxd B.MXD a.mxd archive c.Mxd out
expect "mxdgen synthetic --seed 5 100 " --odd.mxd B.MXD a.mxd archive c.Mxd out
expect "mxdgen synthetic 100 x.mxd " ""
expect "mxdgen sample -- --" --odd.mxd

# Every option a program's usage names is completed where it applies.
declare -A option_line=([mxdimport]="mxdimport -" [mxdinfo]="mxdinfo -" [mxdgen]="mxdgen synthetic 100 x.mxd -")
for program in mxdimport mxdinfo mxdgen; do
  [ -x "$bin/$program" ] || continue
  usage=$("$bin/$program" --help 2>&1)
  offered=$(complete_line "${option_line[$program]}")
  for option in $(grep -oE '(^|[][ (|,])--?[a-z][a-z0-9-]*' <<<"$usage" | sed 's/^[][ (|,]*//' | sort -u); do
    grep -qx -- "$option" <<<"$offered" || {
      echo "FAIL: $program --help names $option, which the completion does not offer" >&2
      failures=$((failures + 1))
    }
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "completion: all cases pass"
