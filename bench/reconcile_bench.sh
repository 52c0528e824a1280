#!/bin/sh
# Times `vantrel reconcile` on a generated export of N vouchers (default 100,000) converted in
# full into a reference company. The conversion is made once and kept in DATA_DIR; later runs
# time the reconciliation only. Target: under 20 s for 100,000 vouchers.
# Usage: bench/reconcile_bench.sh [BUILD_DIR] [N] [DATA_DIR]
set -eu
BUILD=${1:-build}
N=${2:-100000}
DATA=${3:-${TMPDIR:-/tmp}/vantrel-reconcile-bench-$N}
VANTREL="$BUILD/vantrel"
if [ ! -f "$DATA/summary-mapping.csv" ]; then
    rm -rf "$DATA"
    echo "# converting $N vouchers into $DATA (once; this takes a while)"
    "$VANTREL" sample-export --out "$DATA/marg" --vouchers "$N" --seed 3 >/dev/null
    "$VANTREL" pelm init --home "$DATA/pelm" >/dev/null
    "$VANTREL" pelm create-company --home "$DATA/pelm" --name "Bench Traders" --fy 2024 >/dev/null
    "$VANTREL" import --marg "$DATA/marg" --pelm-home "$DATA/pelm" --company 0001 --year 2024 \
        --masters --vouchers --confirm-state --map-groups auto --log "$DATA/log.txt" \
        --summary "$DATA/summary.json" >/dev/null 2>&1 || [ $? -eq 1 ]
fi
for round in 1 2 3; do
    s=$(date +%s.%N)
    "$VANTREL" reconcile --marg "$DATA/marg" --pelm-home "$DATA/pelm" --company 0001 \
        --year 2024 --mapping "$DATA/summary-mapping.csv" --out "$DATA/reconciliation" \
        >"$DATA/reconcile.out" || [ $? -eq 1 ]
    e=$(date +%s.%N)
    echo "round $round: $(head -1 "$DATA/reconcile.out"); seconds=$(awk "BEGIN{print $e - $s}")"
done
