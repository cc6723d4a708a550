#!/usr/bin/env bash
# The main job: build everything, then run the host program on the embedded database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVA_TESTS=OFF >/dev/null
cmake --build build
mkdir -p out
rm -f out/demo.db
./build/bin/zorva sql --db out/demo.db "create table t(n integer, s text)"
./build/bin/zorva sql --db out/demo.db -p n=7 -p s=abc "insert into t values(:n, :s)"
./build/bin/zorva sql --db out/demo.db "select n, s, n * 1.5 as x from t"
