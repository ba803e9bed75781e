# Lumistep: the two commands a newcomer needs.
#   make test   install what is missing, build, run every test headless
#   make run    install what is missing, build, start the program (on the emulator
#               unless a switch is configured)

BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test run deps deps-run clean

all: build

deps:
	@scripts/install-deps build

deps-run:
	@scripts/install-deps run

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: deps-run build
	scripts/run-demo $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
