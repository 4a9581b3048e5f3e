#!/usr/bin/env bash
# The show in a web browser.
#   scripts/web.sh build   writes build-web/: index.html, mode13.js, mode13.wasm and the
#                          stand-in data set (data/)
#   scripts/web.sh         builds, then serves build-web/ at http://localhost:8013/
# The work is done in build-wasm/: libxmp compiled from its Debian source package (the
# very version the native build links, fetched with a deb-src list of its own, no root
# needed) and the Emscripten build of the show.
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

# ---- libxmp for WebAssembly, from the Debian source of the version in use natively.
xmp_version=$(dpkg-query -W -f='${Version}' libxmp-dev)   # e.g. 4.5.0-2
xmp_upstream=$(pkg-config --modversion libxmp)
if [ "${xmp_version%%-*}" != "$xmp_upstream" ]; then
  echo "mode13: libxmp-dev $xmp_version does not match pkg-config's libxmp $xmp_upstream" >&2
  exit 1
fi
xmp_prefix=$work/libxmp-$xmp_version
if [ ! -f "$xmp_prefix/lib/libxmp.a" ]; then
  apt_dir=$work/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/source"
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
  (cd "$apt_dir/source" && apt-get -qq "${apt_options[@]}" source "libxmp=$xmp_version" >/dev/null)
  src=$(find "$apt_dir/source" -maxdepth 1 -mindepth 1 -type d -name 'libxmp-*' | head -n 1)
  echo "Compiling libxmp $xmp_version for WebAssembly"
  (
    cd "$src"
    emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static \
      --prefix="$xmp_prefix" CFLAGS="-O2" > "$work/libxmp-configure.log" 2>&1
    emmake make -j"$jobs" > "$work/libxmp-make.log" 2>&1
    emmake make install > "$work/libxmp-install.log" 2>&1
  ) || { echo "mode13: compiling libxmp failed; see $work/libxmp-*.log" >&2; exit 1; }
fi

# ---- The show.
configure_and_build "$work/show" --with emcmake -DCMAKE_BUILD_TYPE=Release -DMODE13_XMP_PREFIX="$xmp_prefix"

# ---- The page.
rm -rf "$out.partial"
mkdir -p "$out.partial/data"
cp web/index.html "$work/show/mode13.js" "$work/show/mode13.wasm" "$out.partial/"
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
