#!/usr/bin/env bash
# Builds the mapping command and runs it on the sample population in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target varnex
./build/apps/varnex "$@" || exit $?
