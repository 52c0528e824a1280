#!/bin/sh
# Runs the Windows build under Wine: the automation link's tests, then the command line against
# the forwarding automation server (wine_checks.py). The Wine prefix is private to the build
# folder and made once; the server is registered in it on every run.
# Usage: check-windows.sh WINDOWS_BUILD_DIR LINUX_VANTREL
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(cd "$1" && pwd)
linux_vantrel=$2
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all
# No display and no browser or .NET runtime are needed by a console program.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY

step() { echo "time: $1 $(($(date +%s) - $2)) s"; }

t=$(date +%s)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
step "wine prefix" "$t"
# One Wine server for every program below, instead of one started and stopped for each; it
# goes when the checks end, however they end.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

t=$(date +%s)
wine regsvr32 /s "$(winepath -w "$out/cmake/forwarding_server.dll")"
step "register the forwarding server" "$t"

t=$(date +%s)
status=0
wine "$out/cmake/automation_tests.exe" || status=1
step "automation link tests" "$t"

t=$(date +%s)
python3 "$root/windows/wine_checks.py" "$linux_vantrel" "$out" || status=1
step "command line under wine" "$t"

# The table reader on Windows (its file mapping and code pages are Windows calls) against the
# whole dBASE corpus.
t=$(date +%s)
python3 "$root/tests/data/dbf-corpus/check" \
    "$root/windows/wine-dbf-dump.sh $out/vantrel.exe {}" || status=1
step "dBASE corpus under wine" "$t"
exit $status
