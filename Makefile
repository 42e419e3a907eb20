# KESTO developer commands. `make run` and `make test` install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
APP := $(BUILD_DIR)/KESTO_artefacts/$(BUILD_TYPE)/Standalone/KESTO

.PHONY: all setup configure build run test install bench clean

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

clean:
	@rm -rf $(BUILD_DIR)
