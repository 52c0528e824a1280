# Set-up, build, demo and test. `make test` is what CI runs on a fresh machine.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
DEMO_DIR ?= $(BUILD_DIR)/demo

# Debian packages the build and the tests need.
PACKAGES := g++ cmake make python3 libsqlite3-dev libpugixml-dev libcurl4-openssl-dev \
            libcli11-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev \
            python3-dbfread qt6-base-dev chromium

.PHONY: all deps build test demo bench bench-e2e clean windows check-windows

# The Windows build: cross-compiled with mingw-w64 and tested under Wine (64-bit only).
WINDOWS_DIR ?= build-windows
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 zip tcl gcc make cmake \
                    dpkg-dev xz-utils python3 libfmt-dev libcli11-dev googletest

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing:$$missing"; \
	    SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	    $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The demo builds only the program it runs; the tests and benchmarks wait for `make test`.
demo: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vantrel
	rm -rf $(DEMO_DIR)
	$(BUILD_DIR)/vantrel sample-export --out $(DEMO_DIR)/marg --vouchers 200 --seed 7
	$(BUILD_DIR)/vantrel marg info --marg $(DEMO_DIR)/marg
	$(BUILD_DIR)/vantrel pelm init --home $(DEMO_DIR)/pelm
	$(BUILD_DIR)/vantrel pelm create-company --home $(DEMO_DIR)/pelm --name "Demo Traders" --fy 2024
	$(BUILD_DIR)/vantrel import --marg $(DEMO_DIR)/marg --pelm-home $(DEMO_DIR)/pelm \
	    --company 0001 --year 2024 --masters --vouchers --confirm-state --map-groups auto \
	    --log $(DEMO_DIR)/conversion-log.txt --summary $(DEMO_DIR)/summary.json \
	    --refusals $(DEMO_DIR)/refusals.csv; status=$$?; \
	    echo "import finished with exit status $$status (0: nothing logged, 1: see the log)"; \
	    [ $$status -le 1 ] || exit $$status; \
	    if tr -d '\r' < $(DEMO_DIR)/conversion-log.txt | diff -u demo/expected-conversion-log.txt - \
	        > $(DEMO_DIR)/unexpected-log-entries.diff; then \
	        echo "The conversion log holds only the entries the rules predict for a new company" \
	             "(see README, 'The demo')."; \
	    else \
	        echo "The conversion log differs from what the rules predict:"; \
	        cat $(DEMO_DIR)/unexpected-log-entries.diff; exit 1; \
	    fi
	$(BUILD_DIR)/vantrel reconcile --marg $(DEMO_DIR)/marg --pelm-home $(DEMO_DIR)/pelm \
	    --company 0001 --year 2024 --mapping $(DEMO_DIR)/summary-mapping.csv \
	    --out $(DEMO_DIR)/reconciliation; status=$$?; \
	    [ $$status -le 1 ] || exit $$status; \
	    [ $$status -eq 0 ] || echo "A new company differs by the one opening balance the rules predict (see README," \
	         "'The demo'); open the report to see it."

bench: deps build
	bench/run_store_bench.sh $(BUILD_DIR)
	$(BUILD_DIR)/engine_bench

# The whole conversion of a large generated company, timed per stage, beside GDAL's ogr2ogr.
bench-e2e: deps
	@for p in gdal-bin time; do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || { \
	    SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	    $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$p; }; done
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vantrel
	python3 bench/e2e_bench.py $(BUILD_DIR)

# build-windows/vantrel.exe and build-windows/vantrel-windows.zip.
windows:
	@$(MAKE) --no-print-directory deps PACKAGES="$(WINDOWS_PACKAGES)"
	windows/build-windows.sh $(WINDOWS_DIR) $(JOBS)

# The Windows build's tests under Wine; the equivalence test compares with the Linux program.
check-windows: windows
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vantrel
	windows/check-windows.sh $(WINDOWS_DIR) $(BUILD_DIR)/vantrel

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_DIR)
