#!/usr/bin/env bash
# The main job: build everything, create the sample enterprise database, and write the report
# "Conferência Notas Entrada" for the whole sample period to out/report.pdf through the host program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVA_TESTS=OFF >/dev/null
cmake --build build
mkdir -p out
# The database role's password is a setting; without one, sample-db makes one and stores it in the
# user's settings file.
# out/ is this job's own: --force replaces what an earlier or interrupted run left there.
./build/bin/zorva sample-db --out out/sample.db --invoices "${ZORVA_INVOICES:-200}" --seed 1 --force
# The report for the whole sample period (every company), as a scheduled month-end job writes it;
# zorva prints the file and its page count.
./build/bin/zorva report --db out/sample.db --from 01/01/2024 --to 31/12/2024 --pdf out/report.pdf
