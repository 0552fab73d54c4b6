#!/usr/bin/env bash
# The Debian package, made by cpack from the build folder: its name and control
# fields, exactly the files `cmake --install` puts under /usr (and only those
# tov ships), lintian without an error, and the unpacked programs run.
#   package_test.sh CPACK BUILD VERSION HARDENED
# HARDENED is ON when the build has Debian's hardening flags (not the sanitizer builds).
set -uo pipefail
cpack=$1 build=$2 version=$3 hardened=${4:-OFF}
work=$(mktemp -d "${TMPDIR:-/tmp}/tov-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
deb=$work/out/tov_${version}_${arch}.deb
if ! log=$("$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" 2>&1); then
  echo "FAILED: cpack: $log" >&2
  exit 1
fi
[ -f "$deb" ] || { echo "FAILED: no $(basename "$deb"); cpack made: $(ls "$work/out")" >&2; exit 1; }

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tov ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is \"$(field Architecture)\""
[ "$(field Section)" = utils ] || fail "Section is \"$(field Section)\""
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is \"$(field Maintainer)\""
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description: \"$description\""
# The libraries come from the binaries (shlibdeps), not from a hand-written list.
depends=$(field Depends)
for library in libc6 libncursesw6 libstdc++6; do
  [[ ", $depends" == *", $library "* ]] || fail "Depends \"$depends\" lacks $library"
done

# Exactly the installed files: what the install target puts under /usr is what
# the package holds, and it is only what tov ships (never a test, benchmark or
# fuzz target).
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install"
installed=$(cd "$work/stage" && find . -type f -o -type l | sed 's|^\./|/|' | LC_ALL=C sort)
packaged=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $6}' | sed 's|^\./|/|' | LC_ALL=C sort)
[ "$installed" = "$packaged" ] ||
  fail "the package holds other files than cmake --install: $(diff <(echo "$installed") <(echo "$packaged") | grep '^[<>]' | tr '\n' ' ')"
shipped="/usr/bin/tov
/usr/bin/tov-demo-bbs
/usr/lib/systemd/system/tov-serve@.service
/usr/share/bash-completion/completions/tov
/usr/share/doc/tov/LICENSE
/usr/share/doc/tov/README.md
/usr/share/doc/tov/changelog.gz
/usr/share/doc/tov/copyright
/usr/share/man/man1/tov-demo-bbs.1.gz
/usr/share/man/man1/tov.1.gz
/usr/share/tov/lnav/tov.json"
[ "$packaged" = "$shipped" ] ||
  fail "the package holds: $(diff <(echo "$shipped") <(echo "$packaged") | grep '^[<>]' | tr '\n' ' ')"

# lintian: no error (warnings and notes are printed for the reader).
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges')
[ -n "$report" ] && echo "$report"
if grep -q '^E: ' <<<"$report"; then fail "lintian reports errors"; fi
# Built with Debian's hardening flags: lintian's hardening notes (shown with -I) stay away.
if [ "$hardened" = ON ]; then
  hardening=$(lintian -I --tag-display-limit 0 "$deb" 2>&1 | grep 'hardening-')
  [ -z "$hardening" ] || fail "lintian's hardening notes: $hardening"
fi

# The unpacked programs, run where they were unpacked.
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
bin=$work/root/usr/bin
[ "$("$bin/tov" --version)" = "tov $version" ] || fail "tov --version says \"$("$bin/tov" --version)\""
help=$("$bin/tov" --help) || fail "tov --help: exit status $?"
grep -qi 'usage' <<<"$help" && grep -q -- '--version' <<<"$help" || fail "tov --help says \"$help\""
"$bin/tov-demo-bbs" "$work/demo" || fail "tov-demo-bbs: exit status $?"
[ -s "$work/demo/BBS/TOV.CFG" ] || fail "tov-demo-bbs wrote no TOV.CFG"
footer=$(MANWIDTH=80 man -l "$work/root/usr/share/man/man1/tov.1.gz" 2>&1 | tail -n 1)
[[ $footer == "tov $version "* ]] || fail "the packaged tov(1) ends \"$footer\""
doc=$work/root/usr/share/doc/tov
cmp -s "$doc/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "the packaged LICENSE differs"
# The copyright file grants the same: the licence's text, as Debian indents it.
granted=$(sed -n '/^Permission/,$p' "$doc/LICENSE")
in_copyright=$(sed -n '/^License: Expat$/,$p' "$doc/copyright" | sed -n '/^ Permission/,$p' | sed 's/^ \.$//; s/^ //')
[ -n "$granted" ] && [ "$granted" = "$in_copyright" ] || fail "the copyright file does not grant what LICENSE does"
grep -qx 'Copyright: 2026 the tov developers' "$doc/copyright" || fail "the copyright file names another holder"
grep -qx 'Copyright (c) 2026 the tov developers' "$doc/LICENSE" || fail "LICENSE names another holder"

[ "$failures" -eq 0 ] || exit 1
echo "package $(basename "$deb"): all checks passed"
