#!/bin/sh
# Times `vantrel check` on a generated export of N inventory vouchers (default 100,000, with
# 20,000 items and 5,000 parties). The export is written once and kept in DATA_DIR. Target:
# under 10 s for 100,000 vouchers. Prints wall and processor seconds of three rounds.
# Usage: bench/check_bench.sh [BUILD_DIR] [N] [DATA_DIR]
set -eu
BUILD=${1:-build}
N=${2:-100000}
DATA=${3:-${TMPDIR:-/tmp}/vantrel-check-bench-$N}
VANTREL="$BUILD/vantrel"
if [ ! -f "$DATA/gledger.dbf" ]; then
    echo "# writing a $N-voucher export into $DATA (once)"
    "$VANTREL" sample-export --out "$DATA" --vouchers "$N" --items 20000 --parties 5000 >/dev/null
fi
for round in 1 2 3; do
    /usr/bin/time -f "round $round: wall %e s, user %U s, system %S s, peak %M kB" \
        "$VANTREL" check --marg "$DATA" --year 2024 >"$DATA/check.out" || [ $? -eq 1 ]
    tail -1 "$DATA/check.out"
done
