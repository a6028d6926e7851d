#!/usr/bin/env bash
# Runs the end-to-end journeys against the executable $1: a private session bus, a virtual
# display and a temporary data folder; screenshots go to $2; $3 is the input helper.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$(realpath "$1")"
out="${2:-$PWD/screenshots}"
input="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/config" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
  XDG_RUNTIME_DIR="$work/runtime" SOLVANE_APP="$app" E2E_OUT="$out" E2E_INPUT="$input" NO_AT_BRIDGE=1 GTK_A11Y=none
unset DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
  node --test --test-concurrency=1 --test-reporter=spec "$here/journeys.test.mjs" "$here/library.test.mjs"
