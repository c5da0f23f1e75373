#!/usr/bin/env bash
# Converts one drawing to JSON, SVG, DXF, PDF and PNG with the built mxdimport,
# then lets real clients read the results: ezdxf audits the DXF, librsvg
# renders the SVG, poppler reads and renders the PDF, Pillow decodes the PNG,
# and all are compared with the JSON model.
# usage: convert_and_check.sh MXDIMPORT PYTHON CHECKER INPUT.mxd OUTDIR [NAME DRAWING-OPTION...]
set -euo pipefail
mxdimport=$1 python=$2 checker=$3 input=$4 outdir=$5
shift 5
name=$(basename "$input" .mxd)
if [ $# -gt 0 ]; then
  name=$1
  shift
fi
mkdir -p "$outdir"
for format in json svg dxf pdf png; do
  "$mxdimport" --quiet "$@" "$input" -o "$outdir/$name.$format" 2> "$outdir/$name.$format.stderr"
done
"$python" "$checker" "$@" "$outdir/$name.json" "$outdir/$name.dxf" "$outdir/$name.svg" "$outdir/$name.pdf" \
  "$outdir/$name.png"
