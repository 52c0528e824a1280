#!/bin/sh
# Cross-compiles the command line for Windows and packs it: build-windows/vantrel.exe and
# build-windows/vantrel-windows.zip. SQLite and pugixml come from Debian's source packages,
# CLI11 and fmt are header-only. Each step's time is printed.
# Usage: build-windows.sh BUILD_DIR JOBS
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=${2:-2}
deps=$out/deps

step() { echo "time: $1 $(($(date +%s) - $2)) s"; }

t=$(date +%s)
"$root/windows/fetch-sources.sh" "$deps"
step "fetch sources" "$t"

t=$(date +%s)
if [ ! -f "$deps/sqlite-amalg/sqlite3.c" ]; then
    # The source package holds SQLite's tree; its one-file form is generated from it.
    rm -rf "$deps/sqlite-amalg" && mkdir -p "$deps/sqlite-amalg"
    (cd "$deps/sqlite-amalg" && "$(ls -d "$deps"/src/sqlite3-*/ | head -n1)configure" \
        --disable-tcl -q >/dev/null && make -s sqlite3.c >/dev/null)
fi
mkdir -p "$deps/include"
rm -rf "$deps/include/fmt" "$deps/include/CLI"
cp -rp /usr/include/fmt /usr/include/CLI "$deps/include/"
step "prepare sources" "$t"

t=$(date +%s)
cmake -S "$root/windows" -B "$out/cmake" \
    -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVANTREL_DEPS_DIR="$deps" -DVANTREL_WINDOWS_TESTS=ON >/dev/null
cmake --build "$out/cmake" -j "$jobs" --target vantrel forwarding_server automation_tests
step "cross-compile" "$t"

t=$(date +%s)
cp "$out/cmake/vantrel.exe" "$out/vantrel.exe"
x86_64-w64-mingw32-strip "$out/vantrel.exe"
pack=$out/package/vantrel
rm -rf "$out/package" "$out/vantrel-windows.zip"
mkdir -p "$pack"
cp "$out/vantrel.exe" "$pack/"
# Everything is linked in; the licences of what was linked travel with it.
mkdir -p "$pack/licences"
cp "$(ls -d "$deps"/src/pugixml-*/ | head -n1)LICENSE.md" "$pack/licences/pugixml.txt" 2>/dev/null || true
cp /usr/share/doc/libfmt-dev/copyright "$pack/licences/fmt.txt" 2>/dev/null || true
cp /usr/share/doc/libcli11-dev/copyright "$pack/licences/CLI11.txt" 2>/dev/null || true
printf 'SQLite is in the public domain.\r\n' > "$pack/licences/sqlite.txt"
sed 's/$/\r/' "$root/windows/README-windows.txt" > "$pack/README.txt"
(cd "$out/package" && zip -qr "$out/vantrel-windows.zip" vantrel)
step "pack" "$t"
ls -l "$out/vantrel.exe" "$out/vantrel-windows.zip"
