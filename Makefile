# The two set-up commands of the README:
#   make run    builds stavix and converts the bundled example
#   make test   builds stavix and its tests (plain and with sanitizers) and runs them

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
FUZZ_MAX_MEASURE ?= 200
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-sanitize test-tsan fuzz bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DSTAVIX_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd examples && ../$(BUILD)/stavix scale.mid

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize

test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DSTAVIX_WERROR=ON -DSTAVIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-tsan

# The tracks worked on several threads, under the thread sanitizer: only the
# unit tests of cli/ are built, and only the parallel track tests run.
test-tsan:
	cmake -S . -B $(TSAN_BUILD) -DSTAVIX_WERROR=ON -DSTAVIX_TSAN=ON -DCMAKE_BUILD_TYPE=Debug -DSTAVIX_UNIT_TEST_DIRS=cli
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target stavix_unit_tests
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R '^(ParallelTracks|TrackJobs)\.'

# libFuzzer with address and undefined-behaviour sanitizers (clang): each target
# for FUZZ_SECONDS, with FUZZ_WORKERS parallel workers, conversions ending at
# FUZZ_MAX_MEASURE at the latest (0: no cap); findings in $(FUZZ_BUILD)/findings-*/.
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DSTAVIX_WERROR=ON -DSTAVIX_FUZZ=ON -DSTAVIX_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_WORKERS) $(FUZZ_MAX_MEASURE)

# Whole-process time and peak memory of stavix on generated pieces of 4 x 100 to
# 16 x 8000 measures, beside midi2abc (Debian's abcmidi) where it is installed.
bench: build
	./$(BUILD)/bench/run_bench $(BUILD)/stavix $(or $(BENCH_RUNS),5)

# Rewrites the example MIDI files (tools/make_examples.cpp) and their conversions.
EXAMPLES_PMX = scale minuet sonatina chorale jig
EXAMPLES_MTX = sonatina jig
examples: build
	$(BUILD)/make_examples examples
	cd examples && for s in $(EXAMPLES_PMX); do ../$(BUILD)/stavix $$s > /dev/null; done
	cd examples && for s in $(EXAMPLES_MTX); do ../$(BUILD)/stavix $$s -m > /dev/null; done
	cd examples && ../$(BUILD)/stavix chorale -m --mtxlyr=chorale-lyrics.txt > /dev/null
	cd examples && ../$(BUILD)/stavix played --quantize > /dev/null

# Re-renders the README's picture, examples/minuet.png (musixtex and pdftoppm).
render:
	tools/render_example.sh minuet

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
