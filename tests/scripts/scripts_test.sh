#!/usr/bin/env bash
# The scripts a new user runs: scripts/deps asks for exactly the packages of its
# profile (against a fake package database and a fake apt-get), and
# scripts/configure builds on a folder that was made with another generator.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tov-scripts-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A bin folder with only the tools scripts/deps uses, dpkg-query answering from
# $INSTALLED, id from $FAKE_UID, apt-get recording its arguments, and a C++
# compiler only when asked.
sandbox() {
  local bin=$work/bin-$1 with_compiler=$2
  rm -rf "$bin"
  mkdir -p "$bin"
  for tool in grep sort tr cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
  cat >"$bin/dpkg-query" <<'FAKE'
#!/bin/bash
for package; do :; done
case " $INSTALLED " in *" $package "*) printf 'install ok installed' ;; *) exit 1 ;; esac
FAKE
  # shellcheck disable=SC2016  # expanded by the fake, not here
  printf '#!/bin/bash\necho "$FAKE_UID"\n' >"$bin/id"
  printf '#!/bin/bash\necho "$*" >>"%s/apt-get.log"\n' "$work" >"$bin/apt-get"
  [ "$with_compiler" = yes ] && printf '#!/bin/bash\n' >"$bin/g++"
  chmod +x "$bin"/*
  echo "$bin"
}

# deps PROFILES INSTALLED UID COMPILER: runs scripts/deps; sets status, err.
deps() {
  local bin
  bin=$(sandbox "$RANDOM" "$4")
  rm -f "$work/apt-get.log"
  # shellcheck disable=SC2086
  err=$(env -i PATH="$bin" INSTALLED="$2" FAKE_UID="$3" "$BASH" "$root/scripts/deps" $1 2>&1 >/dev/null)
  status=$?
}

expect() {  # NAME WANTED-STATUS WANTED-OUTPUT
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, wanted $2 ($err)"
  [ "$err" = "$3" ] || fail "$1: said \"$err\", wanted \"$3\""
}

demo_packages="cmake ninja-build libncurses-dev libcli11-dev nlohmann-json3-dev libboost-dev"
test_packages="cmake ninja-build g++ clang clang-format libncurses-dev libcli11-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev libvterm-dev tmux valgrind python3 scdoc groff-base man-db dpkg-dev file lintian lnav ansilove libboost-dev chromium-headless-shell wrk nginx"

missing_line() {
  printf 'scripts/deps: these Debian packages are missing: %s\ninstall them as root:  apt-get install -y %s' "$1" "$1"
}

deps demo "$demo_packages" 1000 yes
expect "demo, all there" 0 ""
deps demo "$demo_packages" 1000 no
expect "demo without any compiler" 1 "$(missing_line "g++")"
deps demo "" 1000 yes
expect "demo, nothing installed" 1 "$(missing_line "cmake libboost-dev libcli11-dev libncurses-dev ninja-build nlohmann-json3-dev")"
deps demo "cmake ninja-build libcli11-dev nlohmann-json3-dev libboost-dev" 1000 yes
expect "demo without ncursesw" 1 "$(missing_line "libncurses-dev")"
deps demo "cmake ninja-build libncurses-dev" 1000 yes
expect "demo without the reports' libraries" 1 "$(missing_line "libboost-dev libcli11-dev nlohmann-json3-dev")"
deps test "$demo_packages g++" 1000 yes
expect "test beyond the demo" 1 "$(missing_line "ansilove chromium-headless-shell clang clang-format dpkg-dev file groff-base libbenchmark-dev libgtest-dev libvterm-dev lintian lnav man-db python3 scdoc tmux valgrind")"
deps "bench fuzz" "$demo_packages g++" 1000 yes
expect "bench and fuzz" 1 "$(missing_line "clang less libbenchmark-dev nginx python3 ripgrep wrk")"
deps "" "$test_packages less ripgrep" 1000 yes
expect "everything, all there" 0 ""
deps frobnicate "$test_packages" 1000 yes
[ "$status" -eq 2 ] || fail "an unknown profile: exit status $status, wanted 2"

# As root the missing packages are installed, and only those.
deps demo "cmake" 0 yes
[ "$status" -eq 0 ] || fail "root: exit status $status ($err)"
grep -qx 'install -y -q libboost-dev libcli11-dev libncurses-dev ninja-build nlohmann-json3-dev' "$work/apt-get.log" 2>/dev/null ||
  fail "root: apt-get was run as: $(cat "$work/apt-get.log" 2>/dev/null)"

# A folder configured by hand with another generator is built on, not refused.
if command -v make >/dev/null && command -v ninja >/dev/null; then
  made=$work/made-by-hand
  if cmake -S "$root" -B "$made" -G "Unix Makefiles" -DTOV_TESTS=OFF -DTOV_BENCH=OFF >/dev/null; then
    "$root/scripts/configure" "$made" -DCMAKE_BUILD_TYPE=Release -DTOV_TESTS=OFF -DTOV_BENCH=OFF ||
      fail "scripts/configure refused a Makefiles folder"
    grep -qx 'CMAKE_GENERATOR:INTERNAL=Unix Makefiles' "$made/CMakeCache.txt" ||
      fail "scripts/configure changed the folder's generator"
    grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$made/CMakeCache.txt" ||
      fail "scripts/configure did not apply its options"
  else
    fail "cmake could not configure a Makefiles folder"
  fi
  fresh=$work/fresh
  "$root/scripts/configure" "$fresh" -DTOV_TESTS=OFF -DTOV_BENCH=OFF || fail "scripts/configure on a new folder"
  grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$fresh/CMakeCache.txt" 2>/dev/null ||
    fail "a new folder is not made with Ninja"
  # Without the tests and benchmarks nothing of theirs is looked for, so a machine
  # without GoogleTest, Google Benchmark, libvterm or tmux builds tov.
  looked_for=$(grep -oE '^(GTest_DIR|GTEST_[A-Z_]+|benchmark_DIR|VTERM_LIBRARY|[A-Z_]*TMUX[A-Z_]*)[:=]' \
    "$fresh/CMakeCache.txt" 2>/dev/null)
  [ -z "$looked_for" ] || fail "a configure without tests looked for: $looked_for"
fi

[ "$failures" -eq 0 ] || exit 1
echo "scripts: all checks passed"
