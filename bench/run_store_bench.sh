#!/bin/sh
# Runs the export store benchmark steps side by side, one process each, and GDAL's ogr2ogr
# on the same files when it is installed. Usage: bench/run_store_bench.sh [BUILD_DIR] [DATA_DIR]
set -eu
BUILD=${1:-build}
DATA=${2:-${TMPDIR:-/tmp}/vantrel-store-bench}
BENCH="$BUILD/store_bench"
if [ ! -f "$DATA/dis.dbf" ]; then
    echo "# generating $DATA"
    "$BENCH" generate "$DATA"
fi
ls -l "$DATA"/*.dbf
for round in 1 2 3; do
    echo "# round $round"
    "$BENCH" floor "$DATA/dis.dbf"
    "$BENCH" reader "$DATA/dis.dbf"
    "$BENCH" load "$DATA"
    if command -v ogr2ogr >/dev/null 2>&1; then
        for t in dis mdis gledger; do
            rm -f "$DATA/ogr-$t.sqlite"
            s=$(date +%s.%N)
            ogr2ogr -f SQLite -gt unlimited "$DATA/ogr-$t.sqlite" "$DATA/$t.dbf"
            e=$(date +%s.%N)
            echo "ogr2ogr $t seconds=$(awk "BEGIN{print $e - $s}")"
            rm -f "$DATA/ogr-$t.sqlite"
        done
    fi
done
"$BENCH" lookup "$DATA"
