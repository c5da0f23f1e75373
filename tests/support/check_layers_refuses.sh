#!/usr/bin/env bash
# The include check refuses each include that goes back up, one planted in
# a tree of its own: it must fail on every one, naming the file.
#
#   check_layers_refuses.sh CHECK_SCRIPT
set -euo pipefail
check=${1:?usage: check_layers_refuses.sh CHECK_SCRIPT}
planted=(
  "reader/x.cpp figures/wmx_line.h"                      # the plug-in's layers
  "convert/text/x.cpp convert/model/model.h"             # the conversion library's layers
  "convert/formats/svg/x.cpp convert/convert.h"          # a format reaching the front door
  "convert/model/x.cpp plugin/wmx_velder.h"              # the plug-in, not through the loader
  "tools/mxdimport/x.cpp reader/wmx_file.h"              # the host program reading drawings itself
  "host/x.h convert/model/model.h"                       # the framework reaching the converter
  "support/x.cpp host/ut_string.h"                       # the shared layer reaching the framework
)
status=0
for entry in "${planted[@]}"; do
  read -r file included <<<"$entry"
  d=$(mktemp -d)
  mkdir -p "$d/$(dirname "$file")"
  echo "#include \"$included\"" >"$d/$file"
  if bash "$check" "$d" 2>"$d/why"; then
    echo "not refused: $file including $included" >&2
    status=1
  elif ! grep -q "^$file:1: " "$d/why"; then
    echo "refused without naming $file: $(cat "$d/why")" >&2
    status=1
  fi
  rm -rf "$d"
done
exit $status
