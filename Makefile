# Two entry points, each doing all the set-up on a fresh Debian 12 machine:
#   make demo   adjusts the bundled sample photograph with the reference host
#   make test   builds everything and runs the whole test suite
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: demo test deps build

demo: build
	$(BUILD)/bin/bcg

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@bash .ci/install-deps
