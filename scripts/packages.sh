# Sourced by the project's scripts: the Debian packages the project needs, and the one
# check that installs what is missing (as root) or names the command to run.

project_packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libxmp-dev libpng-dev libfreetype-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  netpbm assimp-utils
  ffmpeg
)

# The web page (scripts/web.sh) and its browser test: Debian's Emscripten with a newer
# LLVM (its clang, wasm-ld and tools) in place of the one it comes with, dpkg-source to
# unpack libxmp's source, Debian's Chromium.
wasm_llvm=19
web_packages=(emscripten "clang-$wasm_llvm" "lld-$wasm_llvm" "llvm-$wasm_llvm" dpkg-dev chromium)

# require_packages NAME...: installs the missing ones when run as root; otherwise prints
# the one `sudo apt-get install` line and exits with 1.
require_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]})) || return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
  else
    echo "Some packages are missing. Run this, then try again:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
}

# require_node: node and npm, from Debian unless the machine already has them (a node of
# another origin brings its own npm, which Debian's npm package would conflict with).
require_node() {
  local wanted=()
  command -v node >/dev/null 2>&1 || wanted+=(nodejs)
  command -v npm >/dev/null 2>&1 || wanted+=(npm)
  ((${#wanted[@]})) || return 0
  require_packages "${wanted[@]}"
}
