#!/usr/bin/env bash
# Runs the real-printer tests (CupsQueueTest) against a CUPS of their own: a private cupsd with its
# own folders and socket (no other program on the machine sees it), one virtual PDF queue made by
# cups-pdf, stopped on every way out. Exit 77 (skipped) when CUPS or cups-pdf is not installed.
#   cups_queue.sh TEST_BINARY [gtest arguments]
set -euo pipefail
binary="$1"
shift
cupsd=/usr/sbin/cupsd
if [ ! -x "$cupsd" ] || [ ! -x /usr/lib/cups/backend/cups-pdf ] || ! command -v lpadmin >/dev/null; then
  echo "CUPS or cups-pdf is not installed (scripts/deps.sh --tests installs them): skipped"
  exit 77
fi
ppd=$(ls /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd /usr/share/ppd/cups-pdf/*.ppd 2>/dev/null | head -n1 || true)

work=$(mktemp -d /tmp/zorva-cups.XXXXXX)
pid=
stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

mkdir -p "$work"/{conf,spool,spool/tmp,cache,state,log,out}
chmod 0755 "$work"
chgrp -R lp "$work/spool" "$work/cache" "$work/state" 2>/dev/null || true
chmod 0770 "$work/spool" "$work/cache"
chmod 1777 "$work/spool/tmp"
cat >"$work/conf/cupsd.conf" <<CONF
Listen $work/cups.sock
LogLevel info
MaxLogSize 0
PreserveJobFiles Yes
PreserveJobHistory Yes
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$work/conf/cups-files.conf" <<CONF
ServerRoot $work/conf
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
FileDevice Yes
Sandboxing Relaxed
SystemGroup root
FatalErrors none
CONF

export CUPS_SERVER="$work/cups.sock"
"$cupsd" -f -c "$work/conf/cupsd.conf" -s "$work/conf/cups-files.conf" &
pid=$!
for _ in $(seq 1 50); do
  [ -S "$work/cups.sock" ] && lpstat -r >/dev/null 2>&1 && break
  sleep 0.1
done
lpstat -r
model=()
if [ -n "$ppd" ]; then model=(-P "$ppd"); fi
lpadmin -p ZorvaPDF -v cups-pdf:/ -E "${model[@]}" 2>/dev/null
lpadmin -d ZorvaPDF
lpstat -p ZorvaPDF

# cups-pdf writes to the PDF folder of the submitting user's home.
home=$(getent passwd "$(id -un)" | cut -d: -f6)
export ZORVA_CUPS_QUEUE=ZorvaPDF
export ZORVA_CUPS_OUT="$home/PDF"
export ZORVA_CUPS_SPOOL="$work/spool"
export ZORVA_CUPSD_PID="$pid"
"$binary" "$@"
