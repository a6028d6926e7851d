#!/usr/bin/env bash
# Runs the end-to-end journeys (every *.test.mjs here) against the executable $1, each file in
# its own private session bus, virtual display and temporary data folder; screenshots go to $2;
# $3 is the input helper and $4 the reply probe (reply_probe.c). E2E_ONLY=<name> runs only
# <name>.test.mjs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
with_display="$here/../../scripts/with-display"
app="$(realpath "$1")"
out="${2:-$PWD/screenshots}"
input="${3:-}"
probe="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SOLVANE_APP="$app" E2E_OUT="$out" E2E_INPUT="$input" E2E_REPLY_PROBE="$probe" NO_AT_BRIDGE=1 GTK_A11Y=none
unset DBUS_SESSION_BUS_ADDRESS
status=0
for journey in "$here"/${E2E_ONLY:-*}.test.mjs; do
  home="$work/$(basename "$journey" .test.mjs)"
  mkdir -p "$home/data" "$home/config" "$home/cache" "$home/runtime"
  chmod 700 "$home/runtime"
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
    dbus-run-session -- "$with_display" \
    node --test --test-concurrency=1 --test-reporter=spec "$journey" || status=$?
done
exit "$status"
