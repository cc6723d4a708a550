#!/usr/bin/env bash
# Builds and runs every test, twice: under the C locale and under pt_BR.UTF-8, the comma-decimal
# locale of our users (nothing may depend on the process locale). ZORVA_SANITIZE=ON builds with
# AddressSanitizer and UBSan (CI does). The tests of the server driver run on a throwaway PostgreSQL
# cluster that this script starts (scripts/pg.sh) and stops at the end, also when tests fail; its
# address reaches them as ZORVA_TEST_PG (set it yourself to use a server of your own instead).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests
san=${ZORVA_SANITIZE:-OFF}
dir=build-test
[ "$san" = ON ] && dir=build-asan
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVA_SANITIZE="$san" \
      -DZORVA_WERROR="${ZORVA_WERROR:-OFF}" -DZORVA_BENCH=OFF >/dev/null
cmake --build "$dir"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/zorva-runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$dir"
suite='LC_ALL=C ctest --output-on-failure -j2 --timeout 600 &&
       LC_ALL=pt_BR.UTF-8 ctest --output-on-failure -j2 --timeout 600'
if [ -n "${ZORVA_TEST_PG:-}" ]; then
  bash -c "$suite"
else
  bash ../scripts/pg.sh run bash -c "$suite"
fi
