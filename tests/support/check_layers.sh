#!/usr/bin/env bash
# Fails when a layer of the plug-in includes a header of a layer above it
# (CMake links the layers one way, but it does not look at includes).
#
#   check_layers.sh SOURCE_DIR
set -euo pipefail
root=${1:?usage: check_layers.sh SOURCE_DIR}

# Each layer and the project folders it may include from.
declare -A allowed=(
  [support]="support"
  [host]="support host"
  [attributes]="support host attributes"
  [reader]="support host attributes reader"
  [figures]="support host attributes reader figures"
  [dimensions]="support host attributes reader dimensions"
  [plugin]="support host attributes reader figures dimensions plugin"
)
project_folders="support host attributes reader figures dimensions plugin convert tools tests bench fuzz"

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    rest=${line#*:}
    lineno=${rest%%:*}
    target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' <<<"${rest#*:}")
    [ -n "$target" ] || continue
    case " $project_folders " in *" $target "*) ;; *) continue ;; esac
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *)
        echo "${file#"$root"/}:$lineno: $layer/ includes from $target/, which is not below it" >&2
        status=1
        ;;
    esac
  done < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root/$layer" || true)
done
exit $status
