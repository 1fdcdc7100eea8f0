# Two entry points, each doing all the set-up on a fresh Debian 12 machine:
#   make demo   adjusts the bundled sample photograph with the reference host
#   make test   builds everything and runs the whole test suite
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: demo test deps build

# The demo builds only the plug-in and bcg, quietly: the build's output goes to a log that is
# shown only when the build fails.
demo: deps
	@mkdir -p $(BUILD)
	@echo "bcg: building the plug-in and bcg (log: $(BUILD)/demo-build.log)"
	@{ cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo && \
	   cmake --build $(BUILD) -j$(JOBS) --target bcg; } >$(BUILD)/demo-build.log 2>&1 || \
	 { cat $(BUILD)/demo-build.log; exit 1; }
	@$(BUILD)/bin/bcg

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@bash .ci/install-deps
