#!/usr/bin/env bash
# The WebAssembly build's tests: tests/web/run.sh NATIVE_BUILD_DIR WEB_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build}
web=${2:-build-web}
# The files run side by side, each with its own browser.
VESKO_NATIVE_BUILD=$native VESKO_WEB_BUILD=$web \
  exec node --test --test-reporter=tap tests/web/web_test.js tests/web/voyage_test.js tests/web/touch_test.js \
    tests/web/page_test.js tests/web/race_test.js
