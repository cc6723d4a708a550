#!/usr/bin/env bash
# Fuzzes the embedded engine's Oracle dialect (tokenizer, parser, rewrites, and the SQL they
# produce) with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded
# time. Usage: scripts/fuzz.sh [SECONDS] (default 60; FUZZ_JOBS=N runs N jobs in parallel).
# Inputs grow up to 1 MiB, so chains of a hundred thousand operators are within reach. Exit status 0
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
sources=(fuzz/OracleDialectFuzzer.cpp
         platform/sqlite/OracleLexer.cpp platform/sqlite/OracleParser.cpp platform/sqlite/OracleTranslator.cpp
         platform/sqlite/OracleTranslatorStatements.cpp platform/sqlite/OracleTranslatorQueries.cpp
         platform/sqlite/OracleTranslatorNames.cpp platform/sqlite/OracleTranslatorJoins.cpp
         platform/sqlite/OracleTranslatorExpressions.cpp
         platform/sqlite/OracleFunctions.cpp platform/sqlite/DateFormatModel.cpp platform/sqlite/Utf8Text.cpp
         platform/core/DateTime.cpp platform/core/Exceptions.cpp platform/core/Format.cpp
         platform/core/FormatSettings.cpp platform/core/Strings.cpp platform/core/Value.cpp)
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
        -fno-sanitize-recover=undefined -I. "${sources[@]}" -lsqlite3 -o "$out/oracle_dialect_fuzzer"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# The working corpus grows in build-fuzz/corpus; fuzz/corpus holds the starting inputs (the system's texts).
"$out/oracle_dialect_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 \
    -dict=fuzz/oracle.dict -artifact_prefix="$out/" -print_final_stats=1 \
    ${FUZZ_JOBS:+-jobs=$FUZZ_JOBS -workers=$FUZZ_JOBS} "$out/corpus" fuzz/corpus
