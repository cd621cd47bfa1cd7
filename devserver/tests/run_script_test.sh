#!/usr/bin/env bash
# scripts/run (here with the headless mode, so no display is needed): the launcher gets the
# server's addresses, and the server is gone afterwards.
set -euo pipefail
source_dir=$1
build_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

out=$(BUILD="$build_dir" TARNWICK_RUN_DATA="$tmp/data" TARNWICK_HOME="$tmp/home" \
      "$source_dir/scripts/run" --invoke app_info -Dtarnwick.home="$tmp/home" 2>"$tmp/err")
base=$(sed -n 's/^run: development server at \([^ ]*\) .*/\1/p' "$tmp/err")
[[ $base == http://127.0.0.1:* ]] || { echo "no server address in: $(cat "$tmp/err")"; exit 1; }
grep -q "\"apiBase\":\"$base\"" <<<"$out" || { echo "launcher not pointed at $base: $out"; exit 1; }
grep -q "\"manifestUrl\":\"$base/updates/version.properties\"" <<<"$out" || { echo "manifest not set: $out"; exit 1; }
if curl -s -o /dev/null "$base/launcher/config"; then
  echo "the development server still answers after the launcher exited"
  exit 1
fi
echo ok
