#!/usr/bin/env bash
# The man pages as built: groff finds nothing to warn about, man shows them with
# the version in the footer, and tov(1) names every option tov --help lists
# (of tov and of each report it lists), every report and every setting of the
# README; tov-demo-bbs(1) every option tov-demo-bbs --help lists.
#   man_test.sh TOV VERSION MANDIR README [DEMO]
set -uo pipefail
tov=$1 version=$2 mandir=$3 readme=$4 demo=${5:-}
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

for page in tov tov-demo-bbs; do
  roff=$mandir/$page.1
  warnings=$(groff -man -ww -z "$roff" 2>&1) || fail "$page.1: groff failed"
  [ -z "$warnings" ] || fail "$page.1: groff warns: $warnings"
  shown=$(MANWIDTH=200 man -l "$roff" 2>&1) || fail "$page.1: man -l failed: $shown"
  grep -q '^NAME' <<<"$shown" || fail "$page.1: no NAME section in what man shows"
  grep -q "^ *$page - " <<<"$shown" || fail "$page.1: the NAME line does not name $page"
  footer=$(tail -n 1 <<<"$shown")
  [[ $footer == "tov $version "* ]] || fail "$page.1: the footer is \"$footer\", not tov $version"
  # What man shows of the gzip file is the same page.
  [ "$(MANWIDTH=200 man -l "$roff.gz" 2>&1)" = "$shown" ] || fail "$page.1.gz shows otherwise"
done

page=$(MANWIDTH=200 MANROFFOPT=-rHY=0 man -l "$mandir/tov.1" 2>/dev/null)
mentions() {  # WORD: tov(1) has it as a word of its own
  grep -qE -- "(^|[^A-Za-z0-9_-])$1([^A-Za-z0-9_-]|$)" <<<"$page"
}

# Every option of the usage, and once reports exist, every report they list and
# every option of each report's own usage.
usage=$("$tov" --help) || fail "tov --help: exit status $?"
for option in $(grep -oE -- '(^|[^A-Za-z0-9-])--?[a-z][a-z0-9-]*' <<<"$usage" | grep -oE -- '--?[a-z][a-z0-9-]*' | sort -u); do
  mentions "$option" || fail "tov(1) does not mention $option of tov --help"
done
for report in callers user visit answers errors update-list; do
  mentions "tov $report" || fail "tov(1) does not show the report tov $report"
  report_usage=$("$tov" "$report" --help 2>&1) || fail "tov $report --help: exit status $?"
  [ "$report_usage" = "$usage" ] && continue  # not a report of this tov
  for option in $(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$report_usage" | sort -u); do
    mentions "$option" || fail "tov(1) does not mention $option of tov $report --help"
  done
done

# Each report's synopsis as tov --help writes it: the same brackets, the same
# arguments (a required group where the usage shows an optional one misleads).
while IFS= read -r synopsis; do
  synopsis=${synopsis#"${synopsis%%[! ]*}"}
  grep -qF -- "$synopsis" <<<"$page" || fail "tov(1) does not show \"$synopsis\" as tov --help does"
done < <(grep -E '^  tov [a-z-]+ ' <<<"$usage")

# Every variable of the README's settings table.
variables=$(sed -n '/^## Settings/,/^## /p' "$readme" | grep -oE '^\| `[A-Z_]+`' | grep -oE '[A-Z_]+')
[ -n "$variables" ] || fail "no variable found in the README's settings table"
for variable in $variables; do
  mentions "$variable" || fail "tov(1) does not mention $variable of the README's settings"
done

# The sections a sysop looks for.
for section in SYNOPSIS DESCRIPTION OPTIONS KEYS PRINTING REPORTS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$page" || fail "tov(1) has no $section section"
done

# tov-demo-bbs(1): every option of its usage, in its OPTIONS section.
if [ -n "$demo" ]; then
  demo_page=$(MANWIDTH=200 MANROFFOPT=-rHY=0 man -l "$mandir/tov-demo-bbs.1" 2>/dev/null | sed -n '/^OPTIONS/,/^[A-Z]/p')
  demo_usage=$("$demo" --help) || fail "tov-demo-bbs --help: exit status $?"
  for option in $(grep -oE -- '(^|[^A-Za-z0-9-])--?[a-z][a-z0-9-]*' <<<"$demo_usage" | grep -oE -- '--?[a-z][a-z0-9-]*' | sort -u); do
    grep -qE -- "(^|[^A-Za-z0-9_-])$option([^A-Za-z0-9_-]|$)" <<<"$demo_page" ||
      fail "tov-demo-bbs(1) has no $option of tov-demo-bbs --help among its options"
  done
  grep -q "^ *--$" <<<"$demo_page" || fail "tov-demo-bbs(1) has no -- among its options"
fi

[ "$failures" -eq 0 ] || exit 1
echo "man pages: all checks passed"
