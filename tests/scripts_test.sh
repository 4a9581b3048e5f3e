#!/usr/bin/env bash
# The shell library's pieces that can go wrong quietly: a build folder configured again
# when the options asked for differ from its cache (and made anew for another compiler),
# the CPU list taken from the process's own affinity, the temporary folder's clean-up.
set -euo pipefail
lib=$(cd "$(dirname "$0")/../scripts" && pwd)/lib.sh
source "$lib"

failures=0
check() {   # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}

fixture=$(mktemp -d "${TMPDIR:-/tmp}/mode13-scripts-test-XXXXXX")
trap 'rm -rf "$fixture"' EXIT
cd "$fixture"
# A project that counts its configure runs and records FLAVOUR, HAND and its compiler.
cat >CMakeLists.txt <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(fixture C)
file(APPEND ${CMAKE_BINARY_DIR}/runs "x")
file(WRITE ${CMAKE_BINARY_DIR}/seen "${FLAVOUR} ${HAND} ${CMAKE_C_COMPILER}")
add_custom_target(fixture ALL)
EOF
runs() { wc -c <b/runs | tr -d ' '; }
seen() { cat b/seen; }
quietly() { "$@" >/dev/null 2>&1; }

# ---- configure_and_build: configured once, again only when an option differs.
quietly configure_and_build b -DFLAVOUR=plain
check "first build configures" "1 plain" "$(runs) $(seen | cut -d' ' -f1)"
quietly configure_and_build b -DFLAVOUR=plain
check "same options: no configure" 1 "$(runs)"
quietly configure_and_build b -DFLAVOUR=sanitized
check "another value: configured again" "2 sanitized" "$(runs) $(seen | cut -d' ' -f1)"
quietly cmake -S . -B b -DHAND=kept
quietly configure_and_build b -DFLAVOUR=sanitized
check "an option set by hand and not asked for stays" "kept" "$(seen | cut -d' ' -f2)"
quietly configure_and_build b -DFLAVOUR:STRING=a:b=c
quietly configure_and_build b -DFLAVOUR:STRING=a:b=c
check "a typed option whose value holds ':' and '=' compares whole" "4 a:b=c" "$(runs) $(seen | cut -d' ' -f1)"
check "a bare argument is refused" 2 "$(configure_and_build b -G Ninja >/dev/null 2>&1; echo $?)"

# Another compiler: CMake keeps the first one in an existing cache, so it is made anew.
quietly configure_and_build b -DCMAKE_C_COMPILER=cc
check "compiler cc" "$(command -v cc)" "$(seen | cut -d' ' -f3)"
quietly configure_and_build b -DCMAKE_C_COMPILER=gcc
check "compiler changed to gcc" "$(command -v gcc)" "$(seen | cut -d' ' -f3)"
before=$(runs)
quietly configure_and_build b -DCMAKE_C_COMPILER=gcc
check "same compiler: no configure" "$before" "$(runs)"

# ---- allowed_cpus: the first N of the CPUs this process may use, wherever they are.
mine=$(allowed_cpus "$(nproc)")
IFS=, read -ra cpus <<<"$mine"
if ((${#cpus[@]} >= 3)); then
  second=${cpus[1]} last=${cpus[-1]}
  check "a restricted affinity" "$second,$last" \
    "$(taskset -c "$second,$last" bash -c 'source "$1"; allowed_cpus 2' _ "$lib")"
  check "a range in the affinity" "$second,$((second + 1))" \
    "$(taskset -c "$second-$last" bash -c 'source "$1"; allowed_cpus 2' _ "$lib")"
  check "more CPUs than allowed fails" 1 \
    "$(taskset -c "$second,$last" bash -c 'source "$1"; allowed_cpus 3' _ "$lib" 2>/dev/null; echo $?)"
else
  echo "allowed_cpus: fewer than 3 CPUs here, the restricted cases are not run"
fi

# ---- temp_work_dir: removed at exit; with --keep-on-failure only after a success.
for case in "plain 0 gone" "plain 1 gone" "--keep-on-failure 0 gone" "--keep-on-failure 1 kept"; do
  read -r how status want <<<"$case"
  dir=$(bash -c 'source "$1"; temp_work_dir test "$2"; echo "$work"; exit "$3"' _ "$lib" "${how#plain}" "$status" || true)
  if [ -d "$dir" ]; then got=kept; rm -rf "$dir"; else got=gone; fi
  check "temp_work_dir $how, exit $status" "$want" "$got"
done

if ((failures)); then exit 1; fi
echo "scripts library: all cases pass"
