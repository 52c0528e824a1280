#!/bin/sh
# Fetches the Debian source packages of the libraries the Windows build compiles itself (SQLite
# and pugixml). The source entries are derived from the machine's own apt sources: the same
# archives, suites and components, asked for their sources instead of their binaries, through
# an apt configuration private to the build folder so that the machine's own stays untouched.
# Usage: fetch-sources.sh OUT_DIR
set -eu
mkdir -p "$1"
out=$(cd "$1" && pwd)
mkdir -p "$out/apt/lists/partial" "$out/apt/sources.list.d" "$out/src"
if [ -f "$out/src/.fetched" ]; then exit 0; fi
found=0
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" > "$out/apt/sources.list.d/$(basename "$f")"
    found=1
done
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list > "$out/apt/sources.list.d/derived.list"
    [ -s "$out/apt/sources.list.d/derived.list" ] && found=1
fi
[ "$found" = 1 ] || { echo "no apt sources to derive source entries from" >&2; exit 1; }
touch "$out/apt/status" "$out/apt/sources.list"
opts="-o Dir::Etc::SourceList=$out/apt/sources.list -o Dir::Etc::SourceParts=$out/apt/sources.list.d \
 -o Dir::State::Lists=$out/apt/lists -o Dir::Cache=$out/apt/cache -o Debug::NoLocking=1"
mkdir -p "$out/apt/cache/archives/partial"
# shellcheck disable=SC2086
apt-get $opts update -qq
cd "$out/src"
# shellcheck disable=SC2086
apt-get $opts source -qq sqlite3 pugixml
touch .fetched
