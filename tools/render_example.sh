#!/usr/bin/env bash
# Re-renders the picture of a bundled example: typesets examples/STEM.pmx with
# MusiXTeX (musixtex runs pmxab itself) and writes the top of the first page,
# at 110 dots per inch, as examples/STEM.png.
#
#   tools/render_example.sh STEM [HEIGHT]     (HEIGHT in pixels, 360 by default)
set -euo pipefail
stem=${1:?usage: tools/render_example.sh STEM [HEIGHT]}
height=${2:-360}
examples="$(cd "$(dirname "$0")/../examples" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$examples/$stem.pmx" "$work/"
(cd "$work" && musixtex -p "$stem.pmx" > musixtex.out 2>&1) || {
    cat "$work/musixtex.out"
    exit 1
}
pdftoppm -png -r 110 -singlefile -x 0 -y 60 -W 910 -H "$height" "$work/$stem.pdf" "$work/$stem"
cp "$work/$stem.png" "$examples/$stem.png"
echo "wrote examples/$stem.png"
