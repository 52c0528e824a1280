# Set-up, build, demo and test. `make test` is what CI runs on a fresh machine.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
DEMO_DIR ?= $(BUILD_DIR)/demo

# Debian packages the build and the tests need.
PACKAGES := g++ cmake make python3 libsqlite3-dev libpugixml-dev libcurl4-openssl-dev \
            libcli11-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev \
            python3-dbfread qt6-base-dev chromium clang libclang-rt-14-dev

.PHONY: all deps build test check-sanitize fuzz-build fuzz-smoke demo bench bench-e2e clean \
        windows check-windows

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

# The whole suite once more with AddressSanitizer and UndefinedBehaviorSanitizer, in a build
# directory of its own. -O1 keeps the stack traces readable and the build quick; any undefined
# behaviour stops the test that met it, so a report can never scroll past unnoticed.
SANITIZE_DIR ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

check-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_BENCH=OFF \
	    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
	    -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	$(SANITIZE_ENV) cmake --build $(SANITIZE_DIR) -j $(JOBS)
	$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

# The fuzz targets (clang's libFuzzer), built apart from everything else: only the libraries
# they exercise, instrumented for coverage and with both sanitizers.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_dbf_reader fuzz_value_rules fuzz_engine_intake fuzz_store_load

fuzz-build: deps
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
	    -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF -DVANTREL_BUILD_FUZZERS=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS)

# Each target for FUZZ_SECONDS on its seed corpus (copied, so the kept seeds never grow). Any
# crash, leak or timeout fails the run and leaves its input in $(FUZZ_DIR)/findings.
fuzz-smoke: fuzz-build
	fuzz/run_fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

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
