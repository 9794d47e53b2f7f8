#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the lab tests and benchmarks. It listens only on a Unix
# socket in its own temporary folder (no TCP port) and runs as an unprivileged user, since the
# server refuses to run as root: as root, the postgres user of the postgresql package.
#   lab-cluster.sh start STATE    makes and starts a cluster; STATE receives its folder
#   lab-cluster.sh stop STATE     stops it and deletes its folder
#   lab-cluster.sh halt STATE     stops it at once, as a crash would (pg_ctl stop -m immediate)
#   lab-cluster.sh resume STATE   starts a halted cluster again
# The cluster has the roles varnello_read and varnello_write, the superuser varnello_admin
# (no password on the socket) and the login roles lab_writer, lab_reader and lab_nobody, whose
# password is their name followed by "-secret".
set -euo pipefail

command=${1:?command}
state=${2:?state file}
bindir=$(pg_config --bindir 2>/dev/null || true)
if [ ! -x "$bindir/initdb" ]; then
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi
[ -x "$bindir/initdb" ] || { echo "lab-cluster.sh: no PostgreSQL server (initdb) found" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

pg_ctl_of() {
  local dir=$1; shift
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" "$@"
}

case $command in
  start)
    dir=$(mktemp -d /tmp/varnello-lab.XXXXXX)
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -U varnello_admin -E UTF8 --locale=C \
      --auth-local=trust --auth-host=reject >"$dir/initdb.log"
    cat >"$dir/data/pg_hba.conf" <<HBA
local all varnello_admin trust
local all all scram-sha-256
HBA
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
port = 5432
max_connections = 80
shared_buffers = 512MB
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
    pg_ctl_of "$dir" -w -t 60 start >/dev/null
    "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -U varnello_admin -d postgres <<SQL
CREATE ROLE varnello_read NOLOGIN;
CREATE ROLE varnello_write NOLOGIN IN ROLE varnello_read;
CREATE ROLE lab_writer LOGIN PASSWORD 'lab_writer-secret' IN ROLE varnello_write;
CREATE ROLE lab_reader LOGIN PASSWORD 'lab_reader-secret' IN ROLE varnello_read;
CREATE ROLE lab_nobody LOGIN PASSWORD 'lab_nobody-secret';
SQL
    echo "$dir" >"$state"
    ;;
  stop)
    [ -f "$state" ] || exit 0
    dir=$(cat "$state")
    pg_ctl_of "$dir" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir" "$state"
    ;;
  halt)
    dir=$(cat "$state")
    pg_ctl_of "$dir" -m immediate -w stop >/dev/null
    ;;
  resume)
    dir=$(cat "$state")
    pg_ctl_of "$dir" -w -t 60 start >/dev/null
    ;;
  *)
    echo "lab-cluster.sh: unknown command $command" >&2
    exit 2
    ;;
esac
