# Lumistep: the two commands a newcomer needs.
#   make test   install what is missing, build, run every test headless
#   make run    install what is missing, build the program and the switch emulator
#               (not the tests), start the program (on the emulator unless a switch
#               is configured)
# For the team:
#   make bench          Release build, measure against the emulator, write tools/bench/results.md
#   make fuzz           libFuzzer targets, FUZZ_SECONDS each (default 60)
#   make test-system    the player's package under a real systemd: Debian 12 booted
#                       in containers (as root, with systemd-nspawn), the unit's
#                       promises checked against the emulator
#   make test-sanitize  every test again under AddressSanitizer and UBSan, and a
#                       one-minute soak
#   make soak           the window and the player against failing switches,
#                       SOAK_SECONDS (default 600); writes tools/bench/soak.md
#   make package        the three Debian packages in build-package, checked by lintian,
#                       desktop-file-validate, appstreamcli and the package test; the
#                       player's footprint on a clean Debian 12 (as root, with debootstrap)
#   make package ARCH=arm64   (or armhf) the player's package alone, cross-built for
#                       a show box (a board: Raspberry Pi OS is Debian's arm64 or
#                       armhf), with the same checks, under qemu-user
#   make test ARCH=arm64      the core's and the player's tests cross-built for ARCH
#                       (arm64, armhf) and run under qemu-user, in build-ARCH
#   make windows        the window and the emulator for Windows (mingw-w64, Qt built once
#                       from Debian's source and cached), their tests under wine, a run
#                       as a user would in wine; build-windows/Lumistep-VERSION-windows-x64.zip
#                       and its -setup.exe installer

BUILD_DIR ?= build
# Empty: this machine's architecture; arm64 or armhf: a cross build (cmake/toolchains).
# Only from make's command line: some shells export an ARCH of their own (x86_64).
ifneq ($(origin ARCH),command line)
ARCH :=
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test run deps deps-run clean bench fuzz test-sanitize test-system soak package windows

all: build

deps:
	@scripts/install-deps build

deps-run:
	@scripts/install-deps run

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

ifeq ($(ARCH),)
test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
else
test:
	@scripts/install-deps cross-$(ARCH)
	JOBS=$(JOBS) scripts/test-cross $(ARCH) build-$(ARCH)
endif

# Only the two programs it runs: a first window should not wait for the tests.
run: deps-run $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target lumistep lumistep-sim
	scripts/run-demo $(BUILD_DIR)

bench:
	@scripts/install-deps bench
	scripts/run-bench build-release

fuzz:
	@scripts/install-deps fuzz
	scripts/run-fuzz build-fuzz

test-sanitize:
	@scripts/install-deps build
	scripts/test-sanitize build-sanitize

test-system:
	@scripts/install-deps system
	$(MAKE) $(BUILD_DIR)/CMakeCache.txt
	JOBS=$(JOBS) scripts/test-system $(BUILD_DIR)

soak:
	@scripts/install-deps build
	scripts/run-soak build-release

package:
	@scripts/install-deps package
	$(if $(ARCH),@scripts/install-deps cross-$(ARCH))
	JOBS=$(JOBS) ARCH=$(ARCH) scripts/make-package

# Qt's own build takes QT_JOBS (default 8) the first time, the rest JOBS.
windows:
	@scripts/install-deps windows
	JOBS=$(JOBS) scripts/make-windows build-windows

clean:
	rm -rf $(BUILD_DIR) build-release build-fuzz build-sanitize build-package build-system \
		build-arm64 build-armhf build-package-arm64 build-package-armhf build-windows
