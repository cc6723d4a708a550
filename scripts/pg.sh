#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and benchmarks, entirely inside a temporary folder: the
# data, the log and the Unix socket (no TCP port is opened), fsync off. The machine's own clusters
# are never touched.
#
#   bash scripts/pg.sh start [FOLDER]   creates and starts a cluster (in FOLDER, or a new temporary
#                                       folder), then prints two lines: PGROOT=<folder> and
#                                       PG=<libpq connection string>
#   bash scripts/pg.sh stop FOLDER      stops the cluster of FOLDER and deletes FOLDER
#   bash scripts/pg.sh run CMD [ARG]... starts a cluster, runs CMD with ZORVA_TEST_PG set to its
#                                       connection string, and stops it however CMD ends; exits
#                                       with CMD's status
#
# As root, the server runs as the postgres user (the server refuses to run as root); otherwise as
# the caller. ZORVA_PG_PORT names the socket file (default 54329; clusters in different folders may
# share it, since nothing listens on TCP).
set -euo pipefail

marker=.zorva-throwaway-cluster
port=${ZORVA_PG_PORT:-54329}

bindir() {
  local dir
  dir=$(pg_config --bindir 2>/dev/null || true)
  # Debian puts the server's programs beside pg_config's version, not on the PATH.
  if [ -z "$dir" ] || [ ! -x "$dir/initdb" ]; then
    dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  fi
  if [ -z "$dir" ] || [ ! -x "$dir/initdb" ]; then
    echo "pg.sh: initdb not found (install postgresql: bash scripts/deps.sh --tests)" >&2
    exit 1
  fi
  echo "$dir"
}

as_server() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  local root=$1
  # Only a folder this script made: never someone else's data.
  [ -f "$root/$marker" ] || { echo "pg.sh: $root is not a throwaway cluster" >&2; return 1; }
  if [ -f "$root/data/postmaster.pid" ]; then
    as_server "$(bindir)/pg_ctl" -D "$root/data" -m fast -w stop >/dev/null 2>&1 ||
      as_server "$(bindir)/pg_ctl" -D "$root/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$root"
}

start_cluster() {
  local root=${1:-} bin
  bin=$(bindir)
  if [ -z "$root" ]; then
    root=$(mktemp -d "${TMPDIR:-/tmp}/zorva-pg.XXXXXX")
  else
    mkdir -p "$root"
    [ -z "$(ls -A "$root")" ] || { echo "pg.sh: $root is not empty" >&2; exit 1; }
  fi
  touch "$root/$marker"
  # Whatever goes wrong from here leaves nothing running and nothing behind.
  trap 'stop_cluster "$root" >/dev/null 2>&1 || true' EXIT
  mkdir -p "$root/sock"
  [ "$(id -u)" = 0 ] && chown -R postgres:postgres "$root"
  chmod 755 "$root"
  as_server "$bin/initdb" -D "$root/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
    >"$root/initdb.log" 2>&1 || { cat "$root/initdb.log" >&2; exit 1; }
  # Every login is trusted except the role zorva_password_test, which must give its password: the
  # tests of a refused login use it.
  { echo "local all zorva_password_test scram-sha-256"; cat "$root/data/pg_hba.conf"; } >"$root/hba.tmp"
  as_server cp "$root/hba.tmp" "$root/data/pg_hba.conf"
  as_server "$bin/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$root/sock' -p $port -c fsync=off -c full_page_writes=off -c synchronous_commit=off" \
    start >/dev/null || { cat "$root/server.log" >&2; exit 1; }
  trap - EXIT
  echo "PGROOT=$root"
  echo "PG=host=$root/sock port=$port user=postgres dbname=postgres"
}

case "${1:-}" in
  start)
    start_cluster "${2:-}"
    ;;
  stop)
    [ -n "${2:-}" ] || { echo "usage: pg.sh stop FOLDER" >&2; exit 64; }
    stop_cluster "$2"
    ;;
  run)
    shift
    [ $# -gt 0 ] || { echo "usage: pg.sh run CMD [ARG]..." >&2; exit 64; }
    out=$(start_cluster)
    root=$(sed -n 's/^PGROOT=//p' <<<"$out")
    trap 'stop_cluster "$root"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    ZORVA_TEST_PG=$(sed -n 's/^PG=//p' <<<"$out")
    export ZORVA_TEST_PG
    status=0
    "$@" || status=$?
    exit "$status"
    ;;
  *)
    echo "usage: pg.sh start [FOLDER] | stop FOLDER | run CMD [ARG]..." >&2
    exit 64
    ;;
esac
