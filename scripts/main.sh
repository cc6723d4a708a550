#!/usr/bin/env bash
# The main job: build everything, create the sample enterprise database, and run the module's
# company list and a look at its invoices through the host program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVA_TESTS=OFF >/dev/null
cmake --build build
mkdir -p out
# The database role's password is a setting; without one, this run makes a random one of its own.
if [ -z "${ZORVA_ROLE_PASSWORD:-}" ]; then
  ZORVA_ROLE_PASSWORD=$(head -c 64 /dev/urandom | base32 | tr -dc 'A-Z0-9' | head -c 29)
  export ZORVA_ROLE_PASSWORD
fi
./build/bin/zorva sample-db --out out/sample.db --invoices "${ZORVA_INVOICES:-200}" --seed 1
./build/bin/zorva sql --db out/sample.db <<'SQL'
select * from(
select codigo_empresa,
       '('||to_char(codigo_empresa,'09')||') '||razao_social razao_social
from zorva_fis.empresa
union all
select 0,'<Todas>' from dual
)order by  razao_social
SQL
./build/bin/zorva sql --db out/sample.db -p de=01/01/2024 -p ate=31/12/2024 \
  "select n.codigo_empresa, count(*) notas, sum(n.valor_total) valor_total
     from zorva_mat.nota_entrada n
    where n.data_entrada between :de and :ate
    group by n.codigo_empresa
    order by n.codigo_empresa"
