# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench package reference-shots clean

setup:
	@scripts/setup

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build
	scripts/bench

# The Debian package: build/packages/tarnwick-launcher_VERSION_amd64.deb (see packaging/).
package: build
	cmake --build $(BUILD) --target package

# Redraws the page's reference look in docs/look/ (commit the pictures with a change of look).
reference-shots: build
	cd ui && TARNWICK_UI_DIST=$(abspath $(BUILD))/ui/dist node tools/reference-shots.mjs

clean:
	rm -rf $(BUILD)
