#!/bin/sh
# Usage: shlibdeps.sh OUT BINARY...
# Writes to OUT the package dependencies that dpkg-shlibdeps finds for all the BINARYs together,
# one floor per package (the highest any of them needs), as a Depends line.
set -eu
out=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps reads the package's name from a control file in the folder it runs in.
mkdir "$work/debian"
printf 'Source: tarnwick-launcher\n\nPackage: tarnwick-launcher\nArchitecture: any\n' >"$work/debian/control"
# It also warns that the binaries are not in a package's folder yet, which is true and harmless.
(cd "$work" && dpkg-shlibdeps -O "$@") >"$work/substvars"
depends=$(sed -n 's/^shlibs:Depends=//p' "$work/substvars")
if [ -z "$depends" ]; then
  echo "dpkg-shlibdeps found no dependencies for $*" >&2
  exit 1
fi
printf '%s\n' "$depends" >"$out.tmp"
mv "$out.tmp" "$out"
