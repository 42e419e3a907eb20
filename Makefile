# KESTO developer commands. `make run` and `make test` install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
APP := $(BUILD_DIR)/KESTO_artefacts/$(BUILD_TYPE)/Standalone/KESTO

.PHONY: all setup configure build run test install bench fuzz clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@$(APP)

test: build
	@bash scripts/run-tests.sh $(BUILD_DIR)

install: build
	@cmake --install $(BUILD_DIR) --config $(BUILD_TYPE)

bench: build
	@bash scripts/run-bench.sh $(BUILD_DIR)

# The long fuzz campaign (10^6 inputs per reader) in its own AddressSanitizer + UBSan build.
FUZZ_DIR ?= build-asan
FUZZ_INPUTS ?= 1000000
fuzz: setup
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTO_SANITIZE=address,undefined \
		-DKESTO_BUILD_BENCHMARKS=OFF -DKESTO_BUILD_TOOLS=OFF
	@cmake --build $(FUZZ_DIR) --target kesto_fuzz --parallel $(JOBS)
	@bash scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_INPUTS)

clean:
	@rm -rf $(BUILD_DIR)
