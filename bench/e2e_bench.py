#!/usr/bin/env python3
"""End-to-end conversion benchmark: a large generated export converted whole, beside GDAL's
ogr2ogr loading the same tables into SQLite.

    bench/e2e_bench.py BUILD_DIR [WORK_DIR]

For each size (10,000 and 100,000 inventory vouchers, half as many accounting vouchers,
20,000 items and 5,000 parties) it writes the export, creates a reference company, runs
`vantrel import --masters --vouchers --stock batch --alt-unit --timings` under /usr/bin/time,
and loads the same .dbf files with ogr2ogr. It prints each stage's wall and processor time,
the peak memory, the records saved per kind, the ogr2ogr time with the ratio, and how the
small run's time compares with the large one's.
"""
import os
import re
import shutil
import subprocess
import sys
import time

SIZES = [10000, 100000]
ITEMS = 20000
PARTIES = 5000


def run(args, **kwargs):
    return subprocess.run(args, check=True, text=True, capture_output=True, **kwargs)


def convert(vantrel, work, vouchers):
    export = os.path.join(work, f"marg-{vouchers}")
    home = os.path.join(work, f"pelm-{vouchers}")
    if not os.path.exists(os.path.join(export, "dis.dbf")):
        run([vantrel, "sample-export", "--out", export, "--vouchers", str(vouchers),
             "--items", str(ITEMS), "--parties", str(PARTIES), "--seed", "7"])
    shutil.rmtree(home, ignore_errors=True)
    run([vantrel, "pelm", "init", "--home", home])
    run([vantrel, "pelm", "create-company", "--home", home, "--name", "Bench Traders",
         "--fy", "2024"])
    started = time.monotonic()
    done = subprocess.run(
        ["/usr/bin/time", "-f", "peak-kb %M", vantrel, "import", "--marg", export,
         "--pelm-home", home, "--company", "0001", "--year", "2024", "--masters", "--vouchers",
         "--stock", "batch", "--alt-unit", "--confirm-state", "--map-groups", "auto",
         "--log", os.path.join(work, f"log-{vouchers}.txt"), "--timings"],
        text=True, capture_output=True)
    wall = time.monotonic() - started
    if done.returncode > 1:
        sys.exit(f"vantrel import failed ({done.returncode}):\n{done.stderr[-2000:]}")
    stages = re.findall(r"^  (.+)\t([0-9.]+)\t([0-9.]+)$", done.stdout, re.M)
    saved = re.findall(r"^([A-Z][a-z /]+): (\d+) saved, (\d+) refused", done.stdout, re.M)
    peak = int(re.search(r"peak-kb (\d+)", done.stderr).group(1)) / 1024
    return export, wall, stages, saved, peak


def ogr_load(export, work):
    if shutil.which("ogr2ogr") is None:
        return None
    target = os.path.join(work, "ogr.sqlite")
    started = time.monotonic()
    for name in sorted(os.listdir(export)):
        if not name.lower().endswith(".dbf"):
            continue
        if os.path.exists(target):
            args = ["ogr2ogr", "-f", "SQLite", "-append", "-gt", "unlimited", target]
        else:
            args = ["ogr2ogr", "-f", "SQLite", "-gt", "unlimited", target]
        run(args + [os.path.join(export, name)])
    seconds = time.monotonic() - started
    os.remove(target)
    return seconds


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    vantrel = os.path.join(sys.argv[1], "vantrel")
    work = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.environ.get("TMPDIR", "/tmp"), "vantrel-e2e-bench")
    os.makedirs(work, exist_ok=True)
    totals = {}
    for vouchers in SIZES:
        export, wall, stages, saved, peak = convert(vantrel, work, vouchers)
        ogr = ogr_load(export, work)
        totals[vouchers] = wall
        print(f"\n== {vouchers} inventory vouchers, {vouchers // 2} accounting vouchers, "
              f"{ITEMS} items, {PARTIES} parties ==")
        print(f"{'stage':40} {'wall s':>9} {'cpu s':>9}")
        for stage, stage_wall, stage_cpu in stages:
            print(f"{stage:40} {float(stage_wall):9.3f} {float(stage_cpu):9.3f}")
        print(f"{'whole process':40} {wall:9.3f}")
        print(f"peak memory: {peak:.0f} MB")
        print("saved per kind: " + ", ".join(f"{k} {s} (refused {r})" for k, s, r in saved))
        if ogr is None:
            print("ogr2ogr: not installed (Debian package gdal-bin)")
        else:
            print(f"ogr2ogr -f SQLite of the same tables: {ogr:.3f} s; "
                  f"conversion / ogr2ogr = {wall / ogr:.2f}")
    if len(totals) == 2:
        small, large = SIZES
        print(f"\ngrowth: the {small} export takes {100 * totals[small] / totals[large]:.1f}% "
              f"of the {large} export's time")


if __name__ == "__main__":
    main()
