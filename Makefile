# Two entry points, each doing all the set-up on a fresh Debian 12 machine:
#   make demo   adjusts the bundled sample photograph with the reference host
#   make test   builds everything and runs the whole test suite
#   make install-gimp   puts the GIMP 2.10 bridge into the user's GIMP plug-in folder
BUILD ?= build
JOBS ?= $(shell nproc)

# The demo configures only the plug-in and bcg; the full build turns every part on again, in the
# same build folder, for Debian's python3 (for which python3-numpy and the rest are installed).
DEMO_OPTIONS = -DBCG_TESTS=OFF -DBCG_BENCH=OFF -DBCG_DIALOG=OFF -DBCG_PYTHON=OFF -DBCG_GIMP=OFF
FULL_OPTIONS = -DBCG_TESTS=ON -DBCG_BENCH=ON -DBCG_DIALOG=ON -DBCG_PYTHON=ON -DBCG_GIMP=ON \
               -DPython3_EXECUTABLE=/usr/bin/python3

.PHONY: demo test deps build install-gimp

# The demo builds only the plug-in and bcg, quietly: the build's output goes to a log that is
# shown only when the build fails.
demo:
	@bash .ci/install-deps demo
	@mkdir -p $(BUILD)
	@echo "bcg: building the plug-in and bcg (log: $(BUILD)/demo-build.log)"
	@{ cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(DEMO_OPTIONS) && \
	   cmake --build $(BUILD) -j$(JOBS) --target bcg; } >$(BUILD)/demo-build.log 2>&1 || \
	 { cat $(BUILD)/demo-build.log; exit 1; }
	@$(BUILD)/bin/bcg --demo

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j$(JOBS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(FULL_OPTIONS)
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@bash .ci/install-deps

# GIMP 2.10's user profile, as GIMP itself finds it (GIMP2_DIRECTORY moves it); the bridge and
# the plug-in go into plug-ins/bcg-gimp/ there.
GIMP_PROFILE ?= $(or $(GIMP2_DIRECTORY),$(or $(XDG_CONFIG_HOME),$(HOME)/.config)/GIMP/2.10)

install-gimp: deps
	@mkdir -p $(BUILD)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(FULL_OPTIONS)
	cmake --build $(BUILD) -j$(JOBS) --target bcg-gimp
	@# A profile that does not exist yet is made by GIMP first, which fills it on its first start
	@# only when the folder is missing.
	@[ -d "$(GIMP_PROFILE)" ] || GIMP2_DIRECTORY="$(GIMP_PROFILE)" timeout 300 \
	    gimp-console -i -n -b '(gimp-quit 0)' >/dev/null 2>&1 || true
	cmake --install $(BUILD) --component gimp --prefix "$(GIMP_PROFILE)/plug-ins"
	@echo "Installed into $(GIMP_PROFILE)/plug-ins/bcg-gimp; restart GIMP, then Colors > Brightness-Contrast-Gamma..."
