# Sourced by the project's scripts (after they cd to the project's root): the packages
# (packages.sh), the builds, the temporary stand-in data set, the CPUs a run may use and
# the show's refresh rate.

source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

# The native build: MODE13_BUILD (default build/) with the options scripts/setup.sh uses.
native_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)

# How many jobs a build or a test run takes: CMAKE_BUILD_PARALLEL_LEVEL, else every core
# the process may use.
build_jobs() { echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"; }

# cache_value DIR NAME: the value NAME has in DIR/CMakeCache.txt (nothing when unset).
cache_value() {
  awk -v name="$2" 'index($0, name ":") == 1 { sub(/^[^=]*=/, ""); print; exit }' "$1/CMakeCache.txt"
}

# configure_state DIR -DNAME=VALUE...: what DIR's cache needs before a build with these
# options: "ok", "new" (no cache), "again: WHY" (an option differs, and cmake applies it
# to the cache in place) or "fresh: WHY" (the generator or a compiler differs, which an
# existing cache cannot take: it is made anew).
configure_state() {
  local dir=$1 option name value have want again= fresh=
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then echo new; return; fi
  have=$(cache_value "$dir" CMAKE_GENERATOR)
  [ "$have" = Ninja ] || fresh+="; the generator was '$have'"
  for option in "$@"; do
    name=${option#-D}
    name=${name%%=*}
    name=${name%%:*}
    value=${option#*=}
    have=$(cache_value "$dir" "$name")
    if [[ "$name" == *_COMPILER ]]; then
      # The cache holds the compiler's path (or the name as given, for a language the
      # project does not use).
      want=$(command -v "$value" || true)
      [ "$have" = "$want" ] || [ "$have" = "$value" ] || fresh+="; $name was '$have'"
    elif [ "$have" != "$value" ]; then
      again+="; $name was '$have'"
    fi
  done
  if [ -n "$fresh" ]; then echo "fresh: ${fresh#; }"
  elif [ -n "$again" ]; then echo "again: ${again#; }"
  else echo ok; fi
}

# configure_and_build DIR [--with WRAPPER] [-DNAME=VALUE...] [--target [TARGET...]]
# Builds TARGETs (every target when none is named) of the project in the current folder
# in DIR with Ninja, configuring DIR first when it has no cache or when its cache holds
# other values for the options asked for; options the cache holds and the call does not
# name are kept. WRAPPER runs cmake's configure (emcmake, say). The configure's output
# goes to DIR/configure.log and is shown when it fails.
configure_and_build() {
  local dir=$1 wrapper=() options=() targets=() state
  shift
  if [ "${1:-}" = --with ]; then
    wrapper=("$2")
    shift 2
  fi
  while (($#)) && [ "$1" != --target ]; do
    if ! [[ "$1" =~ ^-D[A-Za-z_][A-Za-z0-9_]*(:[A-Z]+)?= ]]; then
      echo "configure_and_build: '$1' is not a -DNAME=VALUE option" >&2
      return 2
    fi
    options+=("$1")
    shift
  done
  if (($# > 1)); then targets=(--target "${@:2}"); fi   # "--target" alone: every target

  state=$(configure_state "$dir" "${options[@]}")
  if [ "$state" != ok ]; then
    case "$state" in
      new) echo "Configuring $dir: ${options[*]}" ;;
      *) echo "Configuring $dir again (${state#*: }): ${options[*]}" ;;
    esac
    if [[ "$state" == fresh:* ]]; then rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"; fi
    mkdir -p "$dir"
    if ! "${wrapper[@]}" cmake -S . -B "$dir" -G Ninja "${options[@]}" >"$dir/configure.log" 2>&1; then
      cat "$dir/configure.log" >&2
      echo "configuring $dir failed (its output: $dir/configure.log)" >&2
      return 1
    fi
  fi
  cmake --build "$dir" -j "$(build_jobs)" "${targets[@]}"
}

# build_native [TARGET...]: the native build (every target when none is named); sets
# build to its absolute path and tool to its mode13-tool.
build_native() {
  configure_and_build "${MODE13_BUILD:-build}" "${native_options[@]}" --target "$@"
  build=$(cd "${MODE13_BUILD:-build}" && pwd)
  tool=$build/mode13-tool
}

# temp_work_dir NAME [--keep-on-failure]: sets work to a new temporary folder, removed when
# the script exits (with --keep-on-failure only when it exits with status 0, so that what
# a failing run left can be looked at).
temp_work_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/mode13-$1-XXXXXX")
  if [ "${2:-}" = --keep-on-failure ]; then
    trap 'if [ $? -eq 0 ]; then rm -rf "$work"; fi' EXIT
  else
    trap 'rm -rf "$work"' EXIT
  fi
}

# standin_data_dir NAME TOOL: temp_work_dir NAME, with the stand-in data set written by
# TOOL (a mode13-tool) in $work/data.
standin_data_dir() {
  temp_work_dir "$1"
  "$2" data "$work/data" >/dev/null
}

# allowed_cpus N: the first N CPUs this process may run on, as a taskset list ("3,5"):
# a container or a taskset around the script may leave any of the machine's CPUs out.
allowed_cpus() {
  local wanted=$1 line list= part cpu cpus=()
  if ! [[ "$wanted" =~ ^[1-9][0-9]*$ ]]; then
    echo "allowed_cpus: '$wanted' is not a number of CPUs" >&2
    return 2
  fi
  while IFS= read -r line; do
    if [[ "$line" == Cpus_allowed_list:* ]]; then list=${line#*:}; fi
  done </proc/self/status
  list=${list//[[:space:]]/}
  local IFS=,
  for part in $list; do
    for ((cpu = ${part%-*}; cpu <= ${part#*-} && ${#cpus[@]} < wanted; ++cpu)); do
      cpus+=("$cpu")
    done
  done
  if ((${#cpus[@]} < wanted)); then
    echo "allowed_cpus: $wanted CPUs asked for, this process may use only $list" >&2
    return 1
  fi
  echo "${cpus[*]}"
}

# refresh_rate TOOL: the show's refreshes a second, as TOOL (a mode13-tool) tells it.
refresh_rate() {
  local rate
  rate=$("$1" facts 2>/dev/null | awk '$1 == "refresh-rate" { print $2 }' || true)
  if ! [[ "$rate" =~ ^[1-9][0-9]*$ ]]; then
    echo "$1 does not tell the refresh rate (mode13-tool facts)" >&2
    return 1
  fi
  echo "$rate"
}
