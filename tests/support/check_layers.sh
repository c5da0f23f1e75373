#!/usr/bin/env bash
# Fails when a folder includes a header of a folder above it (CMake links
# the layers one way, but it does not look at includes): the plug-in's
# layers, the conversion library's layers and the tools.
#
#   check_layers.sh SOURCE_DIR
set -euo pipefail
root=${1:?usage: check_layers.sh SOURCE_DIR}

# Each folder and the folders it may include from. A folder is named down to
# convert/<layer> and tools/<program>; what a tool includes as mxdbuild/...
# or mxdgen/... is that tool's folder.
plugin_side="support host attributes reader figures dimensions plugin"
convert_side="convert/text convert/model convert/drawing convert/contours convert/formats convert"
declare -A allowed=(
  [support]="support"
  [host]="support host"
  [attributes]="support host attributes"
  [reader]="support host attributes reader"
  [figures]="support host attributes reader figures"
  [dimensions]="support host attributes reader dimensions"
  [plugin]="$plugin_side"
  [convert/text]="support host convert/text"
  [convert/model]="support host convert/text convert/model"
  [convert/drawing]="support host convert/text convert/model convert/drawing"
  [convert/contours]="support host convert/text convert/model convert/drawing convert/contours"
  [convert/formats]="support host convert/text convert/model convert/drawing convert/contours convert/formats"
  [convert]="support host $convert_side"
  [tools/mxdbuild]="tools/mxdbuild"
  [tools/option_parser]="convert/text tools/option_parser"
  [tools/mxdgen]="tools/mxdbuild tools/option_parser tools/mxdgen"
  [tools/mxdinfo]="$plugin_side $convert_side tools/option_parser tools/mxdinfo"
  [tools/mxdimport]="support host $convert_side tools/option_parser tools/mxdimport"
)
# The one way from the conversion library into the plug-in: the loader's
# header of the entry points.
exception="convert/model/plugin_loader.cpp plugin/entry.h"
project_folders="support host attributes reader figures dimensions plugin convert tools mxdbuild mxdgen tests bench fuzz"

# The folder a file or an include names: down to convert/<layer> and
# tools/<program>.
folder_of() {
  local path=$1
  case "$path" in
    mxdbuild/* | mxdgen/*) echo "tools/${path%%/*}" ;;
    convert/*/*) local rest=${path#convert/}; echo "convert/${rest%%/*}" ;;
    tools/*/*) local rest=${path#tools/}; echo "tools/${rest%%/*}" ;;
    */*) echo "${path%%/*}" ;;
  esac
}

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    file=${file#"$root"/}
    # Only the files of this folder itself, not of a deeper folder with a rule of its own.
    [ "$(folder_of "$file")" = "$layer" ] || continue
    rest=${line#*:}
    lineno=${rest%%:*}
    included=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"${rest#*:}")
    case "$included" in */*) ;; *) continue ;; esac
    case " $project_folders " in *" ${included%%/*} "*) ;; *) continue ;; esac
    [ "$file $included" = "$exception" ] && continue
    target=$(folder_of "$included")
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *)
        echo "$file:$lineno: $layer/ includes from $target/, which is not below it" >&2
        status=1
        ;;
    esac
  done < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root/$layer" || true)
done
exit $status
