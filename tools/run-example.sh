#!/usr/bin/env bash
# Builds the mapping command and runs it on the sample backcross in examples/
# (written by tools/make-example.py, which rewrites it when it is missing).
# Extra arguments go to the mapping command, for example --threads 4.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target varnex
if [ ! -f examples/bc_example.map ] || [ ! -f examples/bc_example.txt ]; then
  python3 tools/make-example.py
fi
mkdir -p build/examples
report=build/examples/bc_example.pre
./build/apps/varnex --map examples/bc_example.map --txt examples/bc_example.txt --out "$report" "$@"
echo
echo "Report: $(pwd)/$report"
echo "True QTL of the sample data: $(pwd)/examples/bc_example.qtl"
