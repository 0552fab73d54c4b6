#!/usr/bin/env bash
# The lnav format file of the package, through lnav itself: `lnav -i` installs
# it, and lnav then reads a SYSTEM.LOG and an ERRORS.LOG of the demo BBS by it,
# each stamped line a message with its time.
#   lnav_test.sh FORMAT DEMO_WRITER
set -uo pipefail
format=$(realpath "$1") demo=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tov-lnav-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
if ! command -v lnav >/dev/null; then
  echo "lnav_test: lnav is not installed (scripts/deps test installs it)" >&2
  exit 1
fi
export HOME=$work/home
mkdir -p "$HOME"
"$demo" "$work/demo" >/dev/null || fail "the demo writer did not write the demo BBS"
node=$work/demo/BBS/NODE1
lnav -i "$format" >/dev/null 2>&1 || fail "lnav -i did not install $format"

# query FILE SQL: lnav's answer as CSV, without its head line.
query() {
  timeout 30 lnav -n -c ";$2" -c ':write-csv-to -' "$1" 2>/dev/null | tail -n +2 | tr -d '\r'
}

stamped=$(grep -c '^[0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]' "$node/SYSTEM.LOG")
# The opening line at the top, before any stamp, is a message of its own there.
got=$(query "$node/SYSTEM.LOG" "SELECT count(*) FROM tov_system_log WHERE log_body NOT LIKE '*%'")
[ "$got" = "$stamped" ] || fail "lnav read $got messages of SYSTEM.LOG, not its $stamped stamped lines"
# lnav gives the lines of one minute seconds of its own, to keep them in order.
first=$(query "$node/SYSTEM.LOG" "SELECT substr(log_time, 1, 16) FROM tov_system_log WHERE log_body LIKE '%online%' LIMIT 1")
[ "$first" = "1994-03-12 09:15" ] || fail "SYSTEM.LOG's first message is at '$first'"

entries=$(grep -c '^Date' "$node/ERRORS.LOG")
got=$(query "$node/ERRORS.LOG" 'SELECT count(*) FROM tov_errors_log')
[ "$got" = "$entries" ] || fail "lnav read $got entries of ERRORS.LOG, not its $entries"
first=$(query "$node/ERRORS.LOG" 'SELECT log_time FROM tov_errors_log LIMIT 1')
[ "$first" = "1994-03-02 02:14:07.000" ] || fail "ERRORS.LOG's first entry is at '$first'"

[ "$failures" -eq 0 ] && echo "lnav_test: the format reads both logs"
exit $((failures > 0))
