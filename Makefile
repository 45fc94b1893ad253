# Quick start: `make run` boots the image on the host platform and puts its console
# on this terminal; `make test` builds everything (the PE32+ image included) and runs
# every test, plain and under ASan+UBSan. Both first install whatever the machine is
# missing. OPTIONS="NAME=VALUE ..." builds the image (and the image `make run` boots)
# with those build-time options; without it every option is 0, as shipped.

JOBS ?= $(shell nproc)
GENERATOR := -G Ninja
HOST_DIR := build/host
ASAN_DIR := build/asan
EFI_DIR := build/efi
BENCH_DIR := build/bench
FUZZ_DIR := build/fuzz
# The shipped image (and its map, firmware file and volume beside it), written by the
# image build and read by the host builds.
IMAGE_FILE := -DSERIAL_CONSOLE_EFI=$(CURDIR)/build/SerialConsole.efi
# Seconds each fuzz target runs for in `make fuzz`.
FUZZ_SECONDS ?= 120

.PHONY: all setup build build-host build-efi build-asan build-fuzz fuzz test check bench mutants run sign capture-keys clean

all: build

setup:
	@scripts/setup.sh

# The host side is built with clang (faster to compile than g++ here) and linked by
# lld. It holds every test twice: plain, and linked against ASan/UBSan-instrumented
# image and platform libraries.
HOST_CONFIGURE = cmake -S . -B $(HOST_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DBUILD_PE_IMAGE=OFF $(IMAGE_FILE) "-DIMAGE_OPTIONS=$(OPTIONS)" >/dev/null

build-host: setup
	@$(HOST_CONFIGURE)
	@cmake --build $(HOST_DIR) -j $(JOBS) -- --quiet

build-efi: setup
	@cmake -S . -B $(EFI_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/uefi-x86_64.cmake $(IMAGE_FILE) "-DIMAGE_OPTIONS=$(OPTIONS)" >/dev/null
	@cmake --build $(EFI_DIR) -j $(JOBS) -- --quiet

# Everything under ASan and UBSan, the tests' own code included, with clang as the
# host build; not part of `make test`, whose sanitized run instruments the image and
# the platform.
build-asan: setup
	@cmake -S . -B $(ASAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DSANITIZE=ON \
	  -DBUILD_PE_IMAGE=OFF $(IMAGE_FILE) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS) -- --quiet

build: build-efi build-host

# One line per build when every test passes; the failed tests in full otherwise.
test: build
	@scripts/run-tests.sh $(HOST_DIR) $(JOBS)

# The edit loop: the host side only, every test but the wall-clock console sessions
# (which `make test` runs alone, one after the other).
check: build-efi build-host
	@scripts/run-tests.sh $(HOST_DIR) $(JOBS) -LE wall_clock

# The figures: built as the image is (clang, -Oz, link-time optimisation; DWARF 4
# for valgrind), run apart from the tests.
bench: build-efi
	@cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBUILD_PE_IMAGE=OFF -DCMAKE_CXX_COMPILER=clang++ -DIMAGE_GENERAL_REGS_ONLY=ON \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-Oz -flto -gdwarf-4 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS=-flto $(IMAGE_FILE) >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target serial-console-bench serial-console-bench-options
	@$(HOST_CONFIGURE)
	@cmake --build $(HOST_DIR) -j $(JOBS) --target serial-console -- --quiet
	@scripts/bench.sh $(BENCH_DIR)/bench/serial-console-bench build/SerialConsole.efi $(HOST_DIR)/tools/serial-console

# The libFuzzer targets, built with clang under ASan and UBSan, each run for
# FUZZ_SECONDS (tests/fuzz/README.md).
build-fuzz: setup
	@CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: build-fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run.sh $(FUZZ_DIR)

# Mutation testing of the image's sources against the host tests (docs/mutants.md),
# not part of `make test`: a seeded sample of MUTANTS mutants, run in MUTANT_JOBS
# copies of the tree side by side (build/mutants/), scored per folder.
MUTANTS ?= 320
MUTANT_SEED ?= 1
MUTANT_JOBS ?= 3
mutants: build-efi
	@scripts/mutants.py --count $(MUTANTS) --seed $(MUTANT_SEED) --jobs $(MUTANT_JOBS)

# Builds only what it runs: the image, the console tool and the boot report. On a
# terminal it starts the console tool; otherwise it prints the boot report and the
# SPCR table.
run: build-efi
	@$(HOST_CONFIGURE)
	@cmake --build $(HOST_DIR) -j $(JOBS) --target serial-console serial-console-boot -- --quiet
	@if [ -t 0 ] && [ -t 1 ]; then \
	  $(HOST_DIR)/tools/serial-console; \
	else \
	  $(HOST_DIR)/tools/serial-console-boot && $(HOST_DIR)/tools/serial-console spcr; \
	fi

# Runs real terminal emulators under Xvfb and records the bytes each key sends;
# rewrites tests/terminal/input/terminal_keys.txt. Not part of `make test`.
capture-keys: build-host
	@scripts/capture-terminal-keys.sh $(HOST_DIR)/tools/key-recorder

# Secure Boot: `make sign KEY=db.key CERT=db.crt` signs the image with sbsign into
# build/SerialConsole.signed.efi and checks it with sbverify; the unsigned image stays.
sign: build-efi
	@if [ -z "$(KEY)" ] || [ -z "$(CERT)" ]; then \
	  echo "usage: make sign KEY=private-key.pem CERT=certificate.pem" >&2; exit 2; fi
	@scripts/sign-image.sh "$(KEY)" "$(CERT)" build/SerialConsole.efi build/SerialConsole.signed.efi

clean:
	rm -rf build
