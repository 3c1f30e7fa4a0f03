#!/usr/bin/env bash
# Runs compositor_scripts_test.js with node, or says why it cannot.
#   compositor_scripts.sh DATA_FOLDER
set -uo pipefail
if ! command -v node >/dev/null; then
  echo "skipped: node is not installed"
  exit 77
fi
exec node "$(dirname "$0")/compositor_scripts_test.js" "$1"
