# ルミナータ: `make run` to play, `make test` for the whole suite (headless).
#   make run      install what playing needs, build the program, start it
#   make build    the same without starting it
#   make package  the Debian package, built from the program and its helper alone
#   make check    build with the tests and run them once (everyday work)
#   make test     check, then fuzzing and the suite under the sanitizers (what CI runs)
#   make bench    benchmarks;  make fuzz  fuzzing (FUZZ_SECONDS each, 600 by default)
BUILD ?= build
PACKAGE_BUILD ?= build-package
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
JOBS ?= $(shell nproc)
# WERROR=ON turns the project's own warnings into errors (CI does).
WERROR ?= OFF

CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMINATA_WERROR=$(WERROR)
# A first build leaves out the tests and benchmarks; a build folder that has them keeps them.
PLAY_ONLY = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DLUMINATA_BUILD_TESTS=OFF -DLUMINATA_BUILD_BENCH=OFF)

.PHONY: all deps deps-test deps-bench build build-tests run check test bench fuzz package clean

all: build

deps:
	@./scripts/install-deps.sh play

deps-test:
	@./scripts/install-deps.sh test

deps-bench:
	@./scripts/install-deps.sh bench

build: deps
	@$(CONFIGURE) -B $(BUILD) $(PLAY_ONLY) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/luminata

package: deps
	@$(CONFIGURE) -B $(PACKAGE_BUILD) -DLUMINATA_BUILD_TESTS=OFF -DLUMINATA_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

build-tests: deps-test
	@$(CONFIGURE) -B $(BUILD) -DLUMINATA_BUILD_TESTS=ON -DLUMINATA_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

check: build-tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

test: check
	@echo "== Fuzzing picture loading, the helper's decode routine and the decoder's replies, 60 seconds each =="
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=60
	@echo "== The same suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer =="
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLUMINATA_SANITIZE=ON \
		-DLUMINATA_BUILD_BENCH=OFF -DLUMINATA_WERROR=$(WERROR) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

bench: build-tests deps-bench
	./scripts/with-xvfb.sh python3 scripts/bench.py --build $(BUILD)

fuzz: deps-test
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DLUMINATA_FUZZ=ON \
		-DLUMINATA_BUILD_TESTS=OFF -DLUMINATA_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
