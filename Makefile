# The two commands a user needs: `make run` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RUN_BUILD := build/release
TEST_BUILD := build/test
BENCH_BUILD := build/bench
FUZZ_BUILD := build/fuzz
# Seconds each fuzz target runs: `make fuzz` for a campaign, `make test` briefly.
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS := 5
ARGS ?=

.PHONY: run build-run test bench fuzz fuzz-run setup format clean

run: build-run
	@$(RUN_BUILD)/bin/kineta run $(ARGS)

# The build `make run` uses: quiet when it works, the whole log when it fails.
build-run:
	@scripts/setup-deps.sh run
	@mkdir -p $(RUN_BUILD)
	@[ -x $(RUN_BUILD)/bin/kineta ] || echo "make run: building kineta and the tuning module (the first time takes a minute)"
	@{ cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release && \
	   cmake --build $(RUN_BUILD) -j $(JOBS); } > $(RUN_BUILD)/build.log 2>&1 || \
	 { cat $(RUN_BUILD)/build.log; echo "make run: the build failed (log above)"; exit 1; }

# The sanitizer suite, then the release build of `make run`, which compiles
# with other warnings than the debug build.
test:
	@scripts/setup-deps.sh test
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKINETA_TESTS=ON -DKINETA_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	@$(MAKE) --no-print-directory fuzz-run FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)
	@$(MAKE) --no-print-directory build-run

# Every fuzz target over its committed seed corpus for FUZZ_SECONDS seconds.
fuzz:
	@scripts/setup-deps.sh test
	@$(MAKE) --no-print-directory fuzz-run

fuzz-run:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKINETA_FUZZ=ON \
	  -DKINETA_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	rm -f $(FUZZ_BUILD)/fuzz/corpus/*.summary
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS) -R '^fuzz_' --timeout 900
	@cat $(FUZZ_BUILD)/fuzz/corpus/*.summary

bench:
	@scripts/setup-deps.sh bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKINETA_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bin/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

setup:
	@scripts/setup-deps.sh test

format:
	@find kernel framework comm shm app platform tools tests bench \( -name '*.h' -o -name '*.cc' \) | xargs clang-format -i

clean:
	rm -rf build
