#!/usr/bin/env bash
# The top-level README's command for a build that trusts another update signer must give what
# the build takes: the Base64 text of the whole public-key file (both lines).
# Usage: readme_key_test.sh README.md some.pub
set -euo pipefail
readme=$1
pub=$2
line=$(grep -o 'TARNWICK_UPDATE_PUBKEY="\$([^)]*)"' "$readme" | head -n1 || true)
if [[ -z $line ]]; then
  echo "no TARNWICK_UPDATE_PUBKEY=\"\$(...)\" command in $readme"
  exit 1
fi
cmd=${line#TARNWICK_UPDATE_PUBKEY=\"\$(}
cmd=${cmd%)\"}
value=$(cd "$(dirname "$pub")" && cp "$pub" key.pub.readme-test && bash -c "${cmd//key.pub/key.pub.readme-test}"; rm -f key.pub.readme-test)
if ! printf %s "$value" | base64 -d 2>/dev/null | cmp -s - "$pub"; then
  echo "the README's command ($cmd) does not give the Base64 text of the key file: $value"
  exit 1
fi
echo "ok: $cmd"
