# KESTO developer commands. `make run` and `make test` install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CLANG_BUILD_DIR ?= build-clang
APP := $(BUILD_DIR)/KESTO_artefacts/$(BUILD_TYPE)/Standalone/KESTO
# Empty: `make install` puts KESTO in your own folders (~/.vst3, ~/.lv2, ~/.local/bin), or,
# as root, in the standard layout under the configured prefix (/usr/local by default).
# Set: the standard layout under PREFIX (PREFIX/lib/vst3, PREFIX/lib/lv2, PREFIX/bin).
PREFIX ?=

.PHONY: all setup configure build run test validate install package bench bench-quality fuzz fuzz-driver sanitize configure-asan clean configure-clang test-clang docs-shots

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@$(APP)

# Every test but the plug-in validator's (about ten minutes more: `make validate`) and the bench
# measures' own checks (`make bench-quality` runs those).
test: build
	@bash scripts/run-tests.sh $(BUILD_DIR) -LE 'validation|bench'

# The plug-in validator on the VST3 and the LV2 (built once from ../shared into ~/.cache).
validate: build
	@bash scripts/run-tests.sh $(BUILD_DIR) -L validation

install: build
	@if [ -n "$(PREFIX)" ]; then \
	  cmake --install $(BUILD_DIR) --config $(BUILD_TYPE) --prefix "$(PREFIX)"; \
	elif [ "$$(id -u)" -eq 0 ]; then \
	  cmake --install $(BUILD_DIR) --config $(BUILD_TYPE); \
	else \
	  KESTO_INSTALL_LAYOUT=user cmake --install $(BUILD_DIR) --config $(BUILD_TYPE) --prefix "$$HOME"; \
	fi

# The Debian package of the build: $(BUILD_DIR)/kesto_<version>_amd64.deb, installing into /usr
# (README, "Install").
package: build
	@cd $(BUILD_DIR) && cpack -G DEB -C $(BUILD_TYPE)

bench: build
	@bash scripts/run-bench.sh $(BUILD_DIR)

# KESTO's pedals beside Debian's peer plug-ins, one quality measure per kind and its cost, all
# through one LV2 host (bench/README.md, "Quality beside cost"); a minute or two.
bench-quality: configure
	@cmake --build $(BUILD_DIR) --target KESTO_LV2 kesto_lv2render --parallel $(JOBS)
	@bash scripts/bench-quality.sh $(BUILD_DIR)

# The README's pictures in docs/, drawn again by the editor from the skin as it is now.
docs-shots: configure
	@cmake --build $(BUILD_DIR) --target kesto_tests_editor --parallel $(JOBS)
	@bash scripts/docs-shots.sh $(BUILD_DIR)

# Sanitizer builds, each in a build folder of its own. `make sanitize`: the whole suite under
# AddressSanitizer + UBSan (GCC, build-asan, shared with `make fuzz-driver`), then the engine and
# editor tests under ThreadSanitizer (clang, build-tsan). Every report fails the run but those
# scripts/sanitizers/ names, each inside the framework or a system library.
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
LIBFUZZ_DIR ?= build-libfuzz
SANITIZE_CMAKE := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTO_BUILD_BENCHMARKS=OFF
CLANG_CMAKE := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

configure-asan: setup
	@cmake -S . -B $(ASAN_DIR) $(SANITIZE_CMAKE) -DKESTO_SANITIZE=address,undefined

sanitize: configure-asan
	@cmake --build $(ASAN_DIR) --parallel $(JOBS)
	@bash scripts/run-sanitizers.sh address $(ASAN_DIR) -LE validation
	@cmake -S . -B $(TSAN_DIR) $(SANITIZE_CMAKE) $(CLANG_CMAKE) -DKESTO_SANITIZE=thread -DKESTO_BUILD_TOOLS=OFF
	@cmake --build $(TSAN_DIR) --target kesto_tests_engine kesto_tests_editor --parallel $(JOBS)
	@bash scripts/run-sanitizers.sh thread $(TSAN_DIR)

# The fuzz campaign under libFuzzer (clang, ASan + UBSan with coverage, build-libfuzz) over the
# three readers of outside bytes: states, preset files and kesto-render's command line,
# FUZZ_INPUTS inputs each, growing a corpus kept in build-libfuzz/tests/fuzz-corpus.
FUZZ_INPUTS ?= 1000000
fuzz: setup
	@cmake -S . -B $(LIBFUZZ_DIR) $(SANITIZE_CMAKE) $(CLANG_CMAKE) -DKESTO_SANITIZE=address,undefined -DKESTO_LIBFUZZER=ON
	@cmake --build $(LIBFUZZ_DIR) --target kesto_fuzz kesto_libfuzz_state kesto_libfuzz_preset kesto_libfuzz_options \
		--parallel $(JOBS)
	@bash scripts/run-fuzz.sh libfuzzer $(LIBFUZZ_DIR) $(FUZZ_INPUTS)

# The same three targets through the project's own mutation driver (any compiler; GCC's
# ASan + UBSan build, build-asan), FUZZ_INPUTS inputs each.
fuzz-driver: configure-asan
	@cmake --build $(ASAN_DIR) --target kesto_fuzz --parallel $(JOBS)
	@bash scripts/run-fuzz.sh driver $(ASAN_DIR) $(FUZZ_INPUTS)

# The same build and tests with clang, in a build folder of its own. CLANG_TESTS passes ctest
# arguments, e.g. CLANG_TESTS="-LE editor" for everything but the window tests.
CLANG_TESTS ?=
configure-clang: setup
	@cmake -S . -B $(CLANG_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

test-clang: configure-clang
	@cmake --build $(CLANG_BUILD_DIR) --parallel $(JOBS)
	@bash scripts/run-tests.sh $(CLANG_BUILD_DIR) $(CLANG_TESTS)

clean:
	@rm -rf $(BUILD_DIR) $(CLANG_BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(LIBFUZZ_DIR)
