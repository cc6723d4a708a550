#!/usr/bin/env bash
# Fuzzes the embedded engine's Oracle dialect (tokenizer, parser, rewrites, and the SQL they
# produce) with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded
# time. Usage: scripts/fuzz.sh [SECONDS] (default 60; FUZZ_JOBS=N runs N jobs in parallel).
# Inputs may be up to 1 MiB from the first run (libFuzzer's length control, which would otherwise
# keep them to a few kilobytes for hours, is off), and long seeds (chains of a hundred thousand
# operators, deep nesting, long lists) start it there. Exit status 0
# when nothing was found; findings (crash-*, leak-*, timeout-*) land in build-fuzz/. It installs
# its own tools (clang and its sanitizer and fuzzer runtimes) when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
out=build-fuzz
mkdir -p "$out/corpus"
bash scripts/deps.sh
# The fuzzer needs clang and its libFuzzer runtime, which the main job does not: installed here.
tools=()
command -v clang++ >/dev/null || tools+=(clang)
dpkg-query -W -f='${Status}' libclang-rt-dev 2>/dev/null | grep -q "install ok installed" || tools+=(libclang-rt-dev)
if ((${#tools[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${tools[@]}" >/dev/null
fi
# A clang build of its own with the sanitizers and the fuzzer's coverage; only the fuzz targets are
# built (the fuzzer links the engine's object library, as the platform does).
CC=clang CXX=clang++ cmake -S . -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVA_FUZZ=ON \
    -DZORVA_SANITIZE=ON -DZORVA_TESTS=OFF -DZORVA_BENCH=OFF >/dev/null
cmake --build "$out/build" --target oracle_dialect_fuzzer fuzz_seed_texts
# The seeds: the module's own texts, written from where the module keeps them, the long texts of
# fuzz_seed_texts, and fuzz/corpus's hand-made cases.
rm -rf "$out/seeds" && mkdir -p "$out/seeds"
"$out/build/bin/fuzz_seed_texts" "$out/seeds"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# The working corpus grows in build-fuzz/corpus; the seeds and fuzz/corpus are the starting inputs.
"$out/build/bin/oracle_dialect_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 -len_control=0 \
    -dict=fuzz/oracle.dict -artifact_prefix="$out/" -print_final_stats=1 \
    ${FUZZ_JOBS:+-jobs=$FUZZ_JOBS -workers=$FUZZ_JOBS} "$out/corpus" "$out/seeds" fuzz/corpus
