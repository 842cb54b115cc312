# The two commands that do everything on a fresh Debian machine:
#   make run   set up, build, and sail on the bundled NED scenery
#   make test  set up, build, and run every test (also under ASan + UBSan, and
#              the WebAssembly build in node and headless Chromium; the
#              package checked, and a second build compared byte for byte)
#   make web   the web page in build-web/; make web-serve serves it, make
#              web-dist packs it for a web host

PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DVESKO_WERROR=ON
endif

.PHONY: all setup build run test test-normal test-asan test-package install package clean fuzz soak bench web web-serve web-dist test-web test-reproducible

all: build

setup:
	@scripts/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vesko $(ARGS)

test: test-normal test-web test-asan test-fuzz test-package test-reproducible

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVESKO_SANITIZE=ON -DVESKO_BENCH=OFF $(CMAKE_FLAGS)

test-asan: setup $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The web page: emscripten's toolchain, in a build directory of its own.
# Debian's emcc finds Debian's acorn (for its JavaScript passes) only
# through NODE_PATH.
WEB_BUILD := build-web
PORT ?= 8000
WEB_ENV := NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))

$(WEB_BUILD)/CMakeCache.txt: | setup
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

web: setup $(WEB_BUILD)/CMakeCache.txt
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# What a static web host needs, and nothing else: build-web/dist/vesko-web-VERSION/
# and the same as a .tar.gz, byte for byte the same from the same sources
# (dated SOURCE_DATE_EPOCH, or the release's time).
web-dist: web
	$(WEB_ENV) cmake --build $(WEB_BUILD) --target web-dist

# Serves build-web/ on 127.0.0.1 only (PORT=0 takes a free port).
web-serve: web
	node web/serve.js $(WEB_BUILD) $(PORT)

test-web: build web
	tests/web/run.sh $(BUILD) $(WEB_BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package (build/vesko_VERSION_ARCH.deb), and its checks: lintian,
# the desktop entry, the AppStream data, the manual pages, and an install and
# removal in a scratch root.
package: build
	cd $(BUILD) && cpack -G DEB
test-package: package
	tests/package/check_deb.sh $(BUILD)/vesko_*.deb

# The same sources give the same bytes wherever they are built: a copy of the
# sources at another place is built once more (the programs and the package;
# the web page and its tarball) and compared with the builds above, byte for
# byte, and nothing built may hold a path of the machine (about a minute).
test-reproducible: package web-dist
	JOBS=$(JOBS) tests/package/reproducible.sh native $(BUILD)
	JOBS=$(JOBS) tests/package/reproducible.sh web $(WEB_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(SOAK_BUILD) $(WEB_BUILD)

# The fuzz targets (clang++ and libFuzzer, in build-fuzz): each runs for
# FUZZ_SECONDS (10 minutes unless given); the test run gives each 20 s.
.PHONY: test-fuzz
fuzz: setup
	fuzz/run.sh $(or $(FUZZ_SECONDS),600)

test-fuzz: setup
	fuzz/run.sh 20

# The full soak: a million passes under a random key script in a sanitizer
# build of its own (the test run sails a short one). SOAK_PASSES and
# SOAK_SEED choose another run.
SOAK_BUILD := build-soak-asan
SOAK_PASSES ?= 1000000
SOAK_SEED ?= 1

$(SOAK_BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(SOAK_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVESKO_SANITIZE=ON -DVESKO_BENCH=OFF $(CMAKE_FLAGS)

soak: setup $(SOAK_BUILD)/CMakeCache.txt
	cmake --build $(SOAK_BUILD) -j $(JOBS) --target vesko_soak
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ./$(SOAK_BUILD)/tests/soak/vesko_soak $(SOAK_PASSES) $(SOAK_SEED)

# Every measurement of bench/README.md, with the figures against the goals.
bench: build
	bench/run.sh $(BUILD)
