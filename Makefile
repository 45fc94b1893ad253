# Quick start: `make run` boots the image on the host platform; `make test` builds
# everything (the PE32+ image included) and runs every test, plain and under
# ASan+UBSan. Both first install whatever the machine is missing.

JOBS ?= $(shell nproc)
GENERATOR := -G Ninja
HOST_DIR := build/host
ASAN_DIR := build/asan
EFI_DIR := build/efi
FUZZ_DIR := build/fuzz
# Seconds each fuzz target runs for in `make fuzz`.
FUZZ_SECONDS ?= 120

.PHONY: all setup build build-host build-efi build-asan build-fuzz fuzz test run clean

all: build

setup:
	@scripts/setup.sh

build-host: setup
	@cmake -S . -B $(HOST_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(HOST_DIR) -j $(JOBS)

build-efi: setup
	@cmake -S . -B $(EFI_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/uefi-x86_64.cmake >/dev/null
	@cmake --build $(EFI_DIR) -j $(JOBS)

build-asan: setup
	@cmake -S . -B $(ASAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)

build: build-efi build-host build-asan

test: build
	@ctest --test-dir $(HOST_DIR) --output-on-failure -j $(JOBS)
	@ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# The libFuzzer targets, built with clang under ASan and UBSan, each run for
# FUZZ_SECONDS (tests/fuzz/README.md).
build-fuzz: setup
	@CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: build-fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run.sh $(FUZZ_DIR)

run: build-host
	@$(HOST_DIR)/tools/serial-console-boot

clean:
	rm -rf build
