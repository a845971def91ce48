# The two commands a user needs: `make run` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RUN_BUILD := build/release
TEST_BUILD := build/test
BENCH_BUILD := build/bench
ARGS ?=

.PHONY: run build-run test bench setup format clean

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
	@$(MAKE) --no-print-directory build-run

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
