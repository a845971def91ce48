# The two commands a user needs: `make run` and `make test`. Both are quiet
# while they work and print the whole log of a step that fails.
# JOBS=N sets how many compilers and tests run at once (default: every CPU).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RUN_BUILD := build/release
TEST_BUILD := build/test
BENCH_BUILD := build/bench
# Seconds each fuzz target runs: `make fuzz` for a campaign, `make test` briefly.
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS := 5
ARGS ?=
# Extra ctest flags, e.g. CTEST_FLAGS="--repeat until-pass:2" where a machine is
# loaded far beyond its CPUs and a timing-bound test may miss its bound.
CTEST_FLAGS ?=

.PHONY: run build-run install docs test bench fuzz fuzz-targets test-tree-for-clang setup format clean

run: build-run
	@$(RUN_BUILD)/bin/kineta run $(ARGS)

build-run:
	@scripts/setup-deps.sh run
	@[ -x $(RUN_BUILD)/bin/kineta ] || echo "make run: building kineta and the tuning module (the first time takes a minute)"
	@scripts/logged.sh $(RUN_BUILD)/build.log "make run: the build failed (log above)" sh -c '\
	  cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release && \
	  cmake --build $(RUN_BUILD) -j $(JOBS) --target kineta limb_trainer probe'

# kineta, its modules, the web page and the kit a module written outside this
# tree builds against (find_package(Kineta)), from make run's release build.
PREFIX ?= /usr/local
install:
	@scripts/setup-deps.sh run
	@echo "make install: building kineta, its modules and the module kit (log in $(RUN_BUILD)/build.log)"
	@scripts/logged.sh $(RUN_BUILD)/build.log "make install: the build failed (log above)" sh -c '\
	  cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release && \
	  cmake --build $(RUN_BUILD) -j $(JOBS) --target kineta_installables'
	@scripts/logged.sh $(RUN_BUILD)/install.log "make install: the install failed (log above)" \
	  cmake --install $(RUN_BUILD) --prefix "$(abspath $(PREFIX))"
	@echo "make install: kineta and the module kit are in $(abspath $(PREFIX))"

# The API reference of the kit's headers, in build/docs/html; a warning of
# Doxygen's fails it, as the reference test does.
docs:
	@scripts/setup-deps.sh docs
	@mkdir -p build/docs
	@sh scripts/api-reference.sh build/docs
	@echo "make docs: the API reference is in build/docs/html/index.html"

# make test's own build: clang with the sanitizers, the tests, the fuzz
# targets (the whole tree instrumented for coverage) and clang-tidy on the
# system folders as they compile. `make fuzz` uses the same build, with its
# own seconds for each target.
TEST_CONFIGURE = cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKINETA_TESTS=ON -DKINETA_FUZZ=ON -DKINETA_TIDY=ON -DKINETA_FUZZ_SECONDS=$(1)

# The sanitizer suite and the fuzz targets, then the release build of
# `make run` with gcc, the tests compiled too: the optimiser and the other
# compiler warn of what the debug build cannot see.
test:
	@scripts/setup-deps.sh test
	@$(MAKE) --no-print-directory test-tree-for-clang
	@echo "make test: building with sanitizers, the fuzz targets and clang-tidy (log in $(TEST_BUILD)/build.log)"
	@scripts/logged.sh $(TEST_BUILD)/build.log "make test: the sanitizer build failed (log above)" sh -c '\
	  $(call TEST_CONFIGURE,$(FUZZ_TEST_SECONDS)) && \
	  cmake --build $(TEST_BUILD) -j $(JOBS)'
	@echo "make test: running the tests (log in $(TEST_BUILD)/tests.log)"
	@scripts/logged.sh $(TEST_BUILD)/tests.log "make test: tests failed (log above)" \
	  ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS) --timeout 300 -E '^fuzz_' $(CTEST_FLAGS)
	@grep -h "tests passed" $(TEST_BUILD)/tests.log | sed 's/^/make test: /'
	@$(MAKE) --no-print-directory fuzz-targets
	@echo "make test: release build, the tests compiled too (log in $(RUN_BUILD)/build.log)"
	@scripts/logged.sh $(RUN_BUILD)/build.log "make test: the release build failed (log above)" sh -c '\
	  cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release -DKINETA_TESTS=ON -DKINETA_TESTS_COMPILE_ONLY=ON && \
	  cmake --build $(RUN_BUILD) -j $(JOBS)'
	@echo "make test: all passed"

# Every fuzz target over its committed seed corpus for FUZZ_SECONDS seconds.
fuzz:
	@scripts/setup-deps.sh test
	@$(MAKE) --no-print-directory test-tree-for-clang
	@echo "make fuzz: building the fuzz targets (log in $(TEST_BUILD)/fuzz-build.log)"
	@scripts/logged.sh $(TEST_BUILD)/fuzz-build.log "make fuzz: the build failed (log above)" sh -c '\
	  $(call TEST_CONFIGURE,$(FUZZ_SECONDS)) && \
	  cmake --build $(TEST_BUILD) -j $(JOBS) --target fuzz_all'
	@$(MAKE) --no-print-directory fuzz-targets

# CMake cannot change the compiler of a configured tree: a test tree made for
# another one (gcc, before make test built with clang) starts afresh.
test-tree-for-clang:
	@[ ! -f $(TEST_BUILD)/CMakeCache.txt ] || grep -qs '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$$' \
	  $(TEST_BUILD)/CMakeCache.txt || rm -rf $(TEST_BUILD)

# Runs the fuzz targets of the build as it was last configured.
fuzz-targets:
	@echo "make: running each fuzz target (log in $(TEST_BUILD)/fuzz.log)"
	@rm -f $(TEST_BUILD)/fuzz/corpus/*.summary
	@scripts/logged.sh $(TEST_BUILD)/fuzz.log "make: a fuzz target failed (log above)" \
	  ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS) -R '^fuzz_' --timeout 900
	@cat $(TEST_BUILD)/fuzz/corpus/*.summary

bench:
	@scripts/setup-deps.sh bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKINETA_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bin/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

setup:
	@scripts/setup-deps.sh test

format:
	@find templates kernel framework comm shm app probe host sim analysis tuning web cli tests bench fuzz \( -name '*.h' -o -name '*.cc' \) | xargs clang-format -i

clean:
	rm -rf build
