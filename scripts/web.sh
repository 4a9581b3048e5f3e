#!/usr/bin/env bash
# The show in a web browser.
#   scripts/web.sh build   writes build-web/: index.html, mode13.js, mode13.wasm and the
#                          stand-in data set (data/)
#   scripts/web.sh         builds, then serves build-web/ at http://localhost:8013/
# The work is done in build-wasm/: the compiler's configuration, libxmp compiled from its
# Debian source package (the very version the native build links, fetched with a deb-src
# list of its own, no root needed) and the Emscripten build of the show.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
root=$PWD

command=${1:-serve}
case "$command" in
  build | serve) ;;
  *) echo "usage: scripts/web.sh [build|serve]" >&2; exit 2 ;;
esac

# The native build first: its tool writes the data set, and its libxmp names the version.
scripts/setup.sh
require_packages "${web_packages[@]}"

# Debian's Emscripten runs its optimiser on Debian's node modules (acorn); a node that is
# not Debian's does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

work=$root/build-wasm
out=$root/build-web
native=${MODE13_BUILD:-build}
jobs=$(build_jobs)
mkdir -p "$work"

# ---- The compiler: Debian's Emscripten with the clang and wasm-ld of Debian's LLVM
# $wasm_llvm (packages.sh) in place of the older LLVM it comes with: the page runs some
# 10 % faster on the newer one's code. Emscripten's own tools, binaryen and the prebuilt C
# library stay Debian's; a configuration of the project's own (EM_CONFIG) names the LLVM.
llvm_root=/usr/lib/llvm-$wasm_llvm/bin
export EM_CONFIG=$work/emscripten.config
cat > "$EM_CONFIG.partial" <<EOF
EMSCRIPTEN_ROOT = '/usr/share/emscripten'
LLVM_ROOT = '$llvm_root'
BINARYEN_ROOT = '/usr'
NODE_JS = '$(command -v node)'
CACHE = '/usr/share/emscripten/cache'
FROZEN_CACHE = True
EOF
mv "$EM_CONFIG.partial" "$EM_CONFIG"

# ---- libxmp for WebAssembly, from the Debian source of the version in use natively,
# compiled as the show is (web/web.cmake: its WebAssembly features, link-time
# optimisation, float arithmetic as written). The folder it is installed in is named for
# the compiler and the flags, so that a change to either compiles it anew.
xmp_version=$(dpkg-query -W -f='${Version}' libxmp-dev)   # e.g. 4.5.0-2
xmp_upstream=$(pkg-config --modversion libxmp)
if [ "${xmp_version%%-*}" != "$xmp_upstream" ]; then
  echo "mode13: libxmp-dev $xmp_version does not match pkg-config's libxmp $xmp_upstream" >&2
  exit 1
fi
# The WebAssembly features are the show's own, read from web/web.cmake.
wasm_features=$(sed -n 's/^set(mode13_wasm_features \(.*\))$/\1/p' web/web.cmake)
if [ -z "$wasm_features" ]; then
  echo "mode13: web/web.cmake names no mode13_wasm_features" >&2
  exit 1
fi
xmp_flags="-O3 -flto -ffp-contract=off -fno-fast-math $wasm_features"
xmp_key=$(printf '%s\n' "$llvm_root" "$xmp_flags" | md5sum | cut -c1-8)
xmp_prefix=$work/libxmp-$xmp_version-$xmp_key
if [ ! -f "$xmp_prefix/lib/libxmp.a" ]; then
  apt_dir=$work/apt
  dsc=$apt_dir/source/libxmp_${xmp_version#*:}.dsc
  if [ ! -f "$dsc" ]; then
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    cat > "$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main
EOF
    apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
                 -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
                 -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)")
    echo "Fetching the Debian source of libxmp $xmp_version"
    apt-get -qq "${apt_options[@]}" update
    rm -rf "$apt_dir/source" && mkdir -p "$apt_dir/source"
    (cd "$apt_dir/source" && apt-get -qq "${apt_options[@]}" source --download-only "libxmp=$xmp_version" >/dev/null)
  fi
  # Each compile starts from a fresh copy of the source: libxmp builds in its own tree.
  unpacked=$apt_dir/unpacked
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  # apt checked the files against the archive's signed index when it fetched them.
  (cd "$unpacked" && dpkg-source --no-check -x "$dsc" libxmp >/dev/null)
  echo "Compiling libxmp $xmp_version for WebAssembly ($xmp_flags)"
  (
    cd "$unpacked/libxmp"
    emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static \
      --prefix="$xmp_prefix" CFLAGS="$xmp_flags" > "$work/libxmp-configure.log" 2>&1
    emmake make -j"$jobs" > "$work/libxmp-make.log" 2>&1
    emmake make install > "$work/libxmp-install.log" 2>&1
  ) || { echo "mode13: compiling libxmp failed; see $work/libxmp-*.log" >&2; exit 1; }
  printf '%s\n' "$llvm_root" "$xmp_flags" > "$xmp_prefix/flags.txt"
  rm -rf "$unpacked"
fi

# ---- The show. Its build folder notes the LLVM it was made with: one made by another is
# made anew (its objects are that LLVM's).
show=$work/show
if [ -f "$show/CMakeCache.txt" ] && [ "$(cat "$show/llvm.txt" 2>/dev/null)" != "$llvm_root" ]; then
  echo "Building $show anew with $llvm_root"
  rm -rf "$show"
fi
mkdir -p "$show"
echo "$llvm_root" > "$show/llvm.txt"
configure_and_build "$show" --with emcmake -DCMAKE_BUILD_TYPE=Release -DMODE13_XMP_PREFIX="$xmp_prefix"

# ---- The page.
rm -rf "$out.partial"
mkdir -p "$out.partial/data"
cp web/index.html "$show/mode13.js" "$show/mode13.wasm" "$out.partial/"
for file in "$native"/data/*; do
  [ -f "$file" ] && cp "$file" "$out.partial/data/"
done
(cd "$out.partial/data" && ls -1 | grep -v '^files\.txt$' > files.txt)
rm -rf "$out"
mv "$out.partial" "$out"
echo "Wrote $out"

if [ "$command" = serve ]; then
  require_node
  echo "The show in a browser: http://localhost:8013/"
  exec node web/serve.mjs "$out" 8013
fi
