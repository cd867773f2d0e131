# Wrapper around CMake. `make run` and `make test` install what is
# missing first (Debian packages, as root: `make run` the run set of
# tools/debian-packages, `make test` all of it); plain `make` only builds.

MAKEFLAGS += --no-print-directory

# Every recipe line runs in bash with -e and pipefail, so that a failing
# command inside a pipe (the fuzzer piped into tail) fails the target
# instead of leaving the status of the pipe's last command.
SHELL := bash
.SHELLFLAGS := -eo pipefail -c
JOBS    ?= $(shell nproc)
BUILD   ?= build
CMAKE   ?= cmake
TESTARGS ?=
# ON makes compiler warnings errors; `make test` builds with it.
WERROR  ?= OFF
PREFIX  ?= /usr/local
DESTDIR ?=
# ON builds the tests and benchmarks too (they need the test set of
# tools/debian-packages), OFF only the programs and what installs with
# them. Left empty, a build directory keeps what it was configured with;
# a new one gets ON, except from `make run` and `make data`, which make
# it without the tests.
TESTS   ?=
# What `make run` and `make data` build: the viewer, and the converter
# that makes the sample set.
PROGRAMS := marlume marlume-maps

# configure ON|OFF: configures $(BUILD), with MARLUME_TESTS as TESTS
# says, or for a build directory not configured yet as the argument.
configure = $(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DMARLUME_WERROR=$(WERROR) $(if $(TESTS),-DMARLUME_TESTS=$(TESTS),$(if \
	$(wildcard $(BUILD)/CMakeCache.txt),,-DMARLUME_TESTS=$(1))) >/dev/null

.PHONY: all build programs deps deps-run deps-windows run test test-native test-asan \
	fuzz-smoke data bench clean install deb check-package windows windows-zip

all: build

# Every Debian package of tools/debian-packages; deps-run only the run set.
deps:
	@bash tools/install-deps.sh test

deps-run:
	@bash tools/install-deps.sh run

deps-windows:
	@bash tools/install-deps.sh windows

build:
	@$(call configure,ON)
	@$(CMAKE) --build $(BUILD) -j$(JOBS)

# The two programs alone.
programs:
	@$(call configure,OFF)
	@$(CMAKE) --build $(BUILD) -j$(JOBS) --target $(PROGRAMS)

# Starts the viewer in the top directory, on the sample data set.
run: deps-run programs
	@[ -d data ] && [ -d doc ] || $(MAKE) --no-print-directory data
	@bash tools/run-viewer.sh $(BUILD)/marlume

# Every test: the normal build's whole suite (with the Windows build's
# tests under Wine, on the marlume.exe of `make windows`), the native
# suites again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# a short fuzzing run. Every one of these builds treats warnings as
# errors.
test: deps
	@$(MAKE) --no-print-directory build WERROR=ON TESTS=ON
	@$(MAKE) --no-print-directory windows WERROR=ON
	@$(CMAKE) -S . -B $(BUILD) -DMARLUME_WINDOWS_EXE=$(windir)/marlume/marlume.exe >/dev/null
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) $(TESTARGS)
	@$(MAKE) --no-print-directory test-asan WERROR=ON
	@$(MAKE) --no-print-directory fuzz-smoke WERROR=ON
	@$(MAKE) --no-print-directory check-package WERROR=ON

test-asan:
	@$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMARLUME_SANITIZE=ON \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DMARLUME_WERROR=$(WERROR) -DMARLUME_TESTS=ON >/dev/null
	@$(CMAKE) --build build-asan -j$(JOBS)
	@cd build-asan && ctest -L native --output-on-failure -j$(JOBS)

fuzz-smoke:
	@$(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLUME_FUZZ=ON \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DMARLUME_WERROR=$(WERROR) -DMARLUME_TESTS=ON >/dev/null
	@$(CMAKE) --build build-fuzz -j$(JOBS) --target fuzz_format
	@mkdir -p build-fuzz/corpus
	@build-fuzz/tests/fuzz/fuzz_format -max_total_time=30 -print_final_stats=1 build-fuzz/corpus 2>&1 | tail -15

# The sample data set from the COADS climatology and the ETOPO5 relief.
data: programs
	@bash tools/make-data.sh $(BUILD)

# Installs the programs, the sample set (made first if missing), the
# desktop entry, icons, metainfo and manual pages under PREFIX; DESTDIR,
# when given, is put in front of every path (staged installs).
install: build
	@[ -d data ] && [ -d doc ] || $(MAKE) --no-print-directory data
	@DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package $(BUILD)/marlume_<version>_amd64.deb, with the
# sample set (made first if missing), installing under /usr.
deb: build
	@[ -d data ] && [ -d doc ] || $(MAKE) --no-print-directory data
	@rm -f $(BUILD)/marlume_*_amd64.deb
	@cd $(BUILD) && cpack -G DEB

# The package built and checked by lintian; any error fails.
check-package: deb
	@lintian --fail-on error $(BUILD)/marlume_*_amd64.deb

# The viewer and the converter for 64-bit Windows, cross-built with
# mingw-w64 into $(WINDIR): Tcl, Tk, giflib, HDF5 and netCDF-C from
# Debian's source packages as static libraries (WINDIR/tcltk,
# WINDIR/giflib, WINDIR/netcdf; rebuilt only when their source version
# changes), the generators in a host build (WINDIR/host), then
# WINDIR/marlume/marlume.exe and marlume-maps.exe with its land mask,
# programs that need no DLL of their own.
WINDIR  ?= build-win
windir  := $(abspath $(WINDIR))
windows: deps-windows
	@bash tools/windows/build-tcltk.sh $(windir)
	@bash tools/windows/build-giflib.sh $(windir)
	@bash tools/windows/build-netcdf.sh $(windir)
	@$(CMAKE) -S . -B $(windir)/host -DCMAKE_BUILD_TYPE=Release \
	    -DMARLUME_TESTS=OFF >/dev/null
	@$(CMAKE) --build $(windir)/host -j$(JOBS) --target mkbuiltin mkpalettes mklandmask
	@$(CMAKE) --no-warn-unused-cli -S . -B $(windir)/marlume -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/windows-toolchain.cmake \
	    -DMARLUME_WIN_DIR=$(windir) -DMARLUME_HOST_TOOLS=$(windir)/host \
	    -DMARLUME_WERROR=$(WERROR) -DMARLUME_TESTS=OFF >/dev/null
	@$(CMAKE) --build $(windir)/marlume -j$(JOBS) --target marlume marlume-maps landmask

# $(WINDIR)/marlume-<version>-win64.zip: marlume.exe with the sample set
# (made first if missing), the README and the licence.
windows-zip: windows
	@[ -d data ] && [ -d doc ] || $(MAKE) --no-print-directory data
	@bash tools/windows/make-zip.sh $(windir)

bench:
	@$(MAKE) --no-print-directory build TESTS=ON
	@bash tools/run-benchmarks.sh $(BUILD)

clean:
	rm -rf build build-asan build-fuzz $(windir)
