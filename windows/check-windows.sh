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
wineserver -k 2>/dev/null || true
exit $status
