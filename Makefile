# The two commands a user needs: `make run` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RUN_BUILD := build/release
TEST_BUILD := build/test
BENCH_BUILD := build/bench
ARGS ?=

.PHONY: run test bench setup format clean

run:
	@scripts/setup-deps.sh run
	@cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RUN_BUILD) -j $(JOBS) -- --no-print-directory >/dev/null
	@$(RUN_BUILD)/bin/kineta run $(ARGS)

test:
	@scripts/setup-deps.sh test
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKINETA_TESTS=ON -DKINETA_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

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
