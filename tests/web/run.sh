#!/usr/bin/env bash
# The WebAssembly build's tests: tests/web/run.sh NATIVE_BUILD_DIR WEB_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build}
web=${2:-build-web}
exec node --test-reporter=spec tests/web/web_test.js "$native" "$web"
