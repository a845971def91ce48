# The two commands a user needs: `make run` and `make test`. Both are quiet
# while they work and print the whole log of a step that fails.
# JOBS=N sets how many compilers and tests run at once (default: every CPU).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RUN_BUILD := build/release
TEST_BUILD := build/test
BENCH_BUILD := build/bench
FUZZ_BUILD := build/fuzz
# Seconds each fuzz target runs: `make fuzz` for a campaign, `make test` briefly.
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS := 5
ARGS ?=
# Extra ctest flags, e.g. CTEST_FLAGS="--repeat until-pass:2" where a machine is
# loaded far beyond its CPUs and a timing-bound test may miss its bound.
CTEST_FLAGS ?=

.PHONY: run build-run test bench fuzz fuzz-run setup format clean

run: build-run
	@$(RUN_BUILD)/bin/kineta run $(ARGS)

build-run:
	@scripts/setup-deps.sh run
	@[ -x $(RUN_BUILD)/bin/kineta ] || echo "make run: building kineta and the tuning module (the first time takes a minute)"
	@scripts/logged.sh $(RUN_BUILD)/build.log "make run: the build failed (log above)" sh -c '\
	  cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release && \
	  cmake --build $(RUN_BUILD) -j $(JOBS) --target kineta limb_trainer'

# The sanitizer suite, then the release build of `make run` with the tests
# compiled in too: the optimiser warns of what the debug build cannot see.
test:
	@scripts/setup-deps.sh test
	@echo "make test: building with sanitizers (log in $(TEST_BUILD)/build.log)"
	@scripts/logged.sh $(TEST_BUILD)/build.log "make test: the sanitizer build failed (log above)" sh -c '\
	  cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKINETA_TESTS=ON -DKINETA_SANITIZE=ON && \
	  cmake --build $(TEST_BUILD) -j $(JOBS)'
	@echo "make test: clang-tidy on the system folders (log in $(TEST_BUILD)/tidy.log)"
	@scripts/logged.sh $(TEST_BUILD)/tidy.log "make test: clang-tidy found faults (log above)" \
	  run-clang-tidy -p $(TEST_BUILD) -quiet -j $(JOBS) '^$(CURDIR)/(kernel|framework|comm|shm|app)/[^/]*\.cc$$'
	@echo "make test: running the tests (log in $(TEST_BUILD)/tests.log)"
	@scripts/logged.sh $(TEST_BUILD)/tests.log "make test: tests failed (log above)" \
	  ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS) --timeout 300 $(CTEST_FLAGS)
	@grep -h "tests passed" $(TEST_BUILD)/tests.log | sed 's/^/make test: /'
	@$(MAKE) --no-print-directory fuzz-run FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)
	@echo "make test: release build with the tests (log in $(RUN_BUILD)/build.log)"
	@scripts/logged.sh $(RUN_BUILD)/build.log "make test: the release build failed (log above)" sh -c '\
	  cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release -DKINETA_TESTS=ON && \
	  cmake --build $(RUN_BUILD) -j $(JOBS)'
	@echo "make test: all passed"

# Every fuzz target over its committed seed corpus for FUZZ_SECONDS seconds.
fuzz:
	@scripts/setup-deps.sh test
	@$(MAKE) --no-print-directory fuzz-run

fuzz-run:
	@echo "make: building the fuzz targets (log in $(FUZZ_BUILD)/build.log)"
	@scripts/logged.sh $(FUZZ_BUILD)/build.log "make: the fuzz build failed (log above)" sh -c '\
	  CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKINETA_FUZZ=ON \
	    -DKINETA_FUZZ_SECONDS=$(FUZZ_SECONDS) && \
	  cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all'
	@rm -f $(FUZZ_BUILD)/fuzz/corpus/*.summary
	@scripts/logged.sh $(FUZZ_BUILD)/fuzz.log "make: a fuzz target failed (log above)" \
	  ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS) -R '^fuzz_' --timeout 900
	@cat $(FUZZ_BUILD)/fuzz/corpus/*.summary

bench:
	@scripts/setup-deps.sh bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKINETA_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bin/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

setup:
	@scripts/setup-deps.sh test

format:
	@find kernel framework comm shm app host sim analysis tuning web cli tests bench fuzz \( -name '*.h' -o -name '*.cc' \) | xargs clang-format -i

clean:
	rm -rf build
