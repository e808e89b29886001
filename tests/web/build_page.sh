#!/usr/bin/env bash
# build_page.sh SOURCE BUILD: the web build of SOURCE (Emscripten) in BUILD,
# as docs/web.md gives it: the page (BUILD/page), the page on the stepped
# clock (BUILD/page-stepped) and the stores' fingerprint for node
# (BUILD/bin). Incremental: a second run rebuilds only what changed.
set -eu
src=$1 build=$2
# Debian's emscripten runs its JavaScript tools on the system's node, which
# finds their modules only through NODE_PATH.
if [ -d /usr/share/nodejs ]; then export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs; fi
emcmake cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; echo "FAIL: the web build does not configure"; exit 1; }
cmake --build "$build" -j2 || { echo "FAIL: the web build does not build"; exit 1; }
for file in page/index.html page/quillora.js page/quillora.wasm page/quillora-nosimd.js page/quillora-nosimd.wasm \
            page-stepped/quillora.wasm page-stepped/quillora-nosimd.wasm bin/quillora-fingerprint.js bin/quillora-cpu-pixels.js; do
  [ -s "$build/$file" ] || { echo "FAIL: the web build made no $file"; exit 1; }
done
# The module for browsers without WebAssembly SIMD must have no vector
# instruction (it would not load there), and the other must have some.
# Binaryen's validator (Emscripten's own optimiser), with every feature but
# SIMD allowed, tells.
for dir in page page-stepped; do
  wasm-opt --all-features --disable-simd "$build/$dir/quillora-nosimd.wasm" -o /dev/null 2>/dev/null ||
    { echo "FAIL: $dir/quillora-nosimd.wasm has vector instructions"; exit 1; }
  ! wasm-opt --all-features --disable-simd "$build/$dir/quillora.wasm" -o /dev/null 2>/dev/null ||
    { echo "FAIL: $dir/quillora.wasm has no vector instructions"; exit 1; }
done
echo "ok: quillora-nosimd.wasm has no vector instructions, quillora.wasm has"
echo "ok: the web page built in $build/page"
