#!/usr/bin/env bash
# Converts one drawing to JSON, SVG and DXF with the built mxdimport, then lets
# real clients read the results: ezdxf audits the DXF, librsvg renders the SVG,
# and both are compared with the JSON model.
# usage: convert_and_check.sh MXDIMPORT PYTHON CHECKER INPUT.mxd OUTDIR
set -euo pipefail
mxdimport=$1 python=$2 checker=$3 input=$4 outdir=$5
mkdir -p "$outdir"
name=$(basename "$input" .mxd)
for format in json svg dxf; do
  "$mxdimport" --quiet "$input" -o "$outdir/$name.$format" 2> "$outdir/$name.$format.stderr"
done
"$python" "$checker" "$outdir/$name.json" "$outdir/$name.dxf" "$outdir/$name.svg"
