# The newcomer's door: `make run` and `make test` install what is missing,
# build, and run. Everything else is CMake (see CMakeLists.txt).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
NATIVE := build/native
WIN32 := build/win32
SANITIZE := build/sanitize
FUZZ := build/fuzz
WEB := build/web
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build native win32 sanitize fuzz web test test-native test-python test-sanitize test-wine test-fuzz \
        test-web run bench clean \
        install uninstall deb windows-zip

all: build

deps:
	@sh scripts/install-deps.sh

build: native win32

native: deps
	@cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWGS84RD_TESTS=ON -DWGS84RD_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

# The 32-bit Windows programs, with the libraries they read GeoJSON, GPX and
# workbooks with built from Debian's sources first.
win32: deps
	@JOBS=$(JOBS) sh scripts/libraries.sh mingw-i686 build/win32-libraries
	@cmake -S . -B $(WIN32) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_FIND_ROOT_PATH=$(CURDIR)/build/win32-libraries/prefix $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WIN32) -j $(JOBS)

sanitize: deps
	@cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWGS84RD_TESTS=ON -DWGS84RD_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)

fuzz: deps
	@if [ -f fuzz/CMakeLists.txt ]; then CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWGS84RD_FUZZ=ON $(CMAKE_FLAGS) >/dev/null && \
	  cmake --build $(FUZZ) -j $(JOBS); fi

# The web page (build/web): the engine in WebAssembly by Debian's
# emscripten, whose optimizer finds Debian's acorn through NODE_PATH; the
# libraries it reads GeoJSON, GPX and workbooks with built from Debian's
# sources first.
web: deps
	@NODE_PATH=/usr/share/nodejs JOBS=$(JOBS) sh scripts/libraries.sh emscripten build/web-libraries
	@NODE_PATH=/usr/share/nodejs cmake -S . -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DCMAKE_FIND_ROOT_PATH=$(CURDIR)/build/web-libraries/prefix \
	  -DWGS84RD_WEB_OUTPUT=$(CURDIR)/$(WEB) $(CMAKE_FLAGS) >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build build/web-build -j $(JOBS)

test: build sanitize fuzz web
	@$(MAKE) --no-print-directory test-native test-python test-sanitize test-wine test-fuzz test-web

test-native:
	@cd $(NATIVE) && ctest --output-on-failure -j $(JOBS)

test-python:
	@PYTHONPATH=build/python WGS84RD_CLI=$(NATIVE)/wgs84rd /usr/bin/python3 -m pytest -q python/tests

test-sanitize:
	@cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)

test-wine:
	@sh tests/cross/run.sh $(NATIVE)/wgs84rd $(WIN32)/wgs84rd-cli.exe
	@sh tests/platform/wine.sh $(WIN32)/tests/platform/platform_check.exe
	@if [ -f tests/wine/run.sh ]; then sh tests/wine/run.sh; fi

# The page in headless Chromium against the command line's bytes.
test-web:
	@WGS84RD_WEB=$(WEB) WGS84RD_CLI=$(NATIVE)/wgs84rd /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/web

test-fuzz:
	@if [ -f fuzz/run.sh ]; then sh fuzz/run.sh $(FUZZ); fi

run: build
	@sh scripts/run.sh

bench: native web
	@sh bench/run.sh
	@/usr/bin/python3 bench/web_bench.py --cli $(NATIVE)/wgs84rd --web $(WEB) --work build/bench --report bench/results-web.md
	@PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py --report bench/results-python.md
	@/usr/bin/python3 bench/xlsx_bench.py --cli $(NATIVE)/wgs84rd --work build/bench --report bench/results-xlsx.md

# The command line, its man page, bash completion and documents under
# $(DESTDIR)$(PREFIX); `make uninstall` (with the same DESTDIR) removes what
# the last install put there.
# The list of what was installed: CMake's own manifest is rewritten by make deb.
INSTALLED ?= $(NATIVE)/installed_files.txt

install: native
	@DESTDIR="$(DESTDIR)" cmake --install $(NATIVE) --prefix "$(PREFIX)" --component cli
	@cp $(NATIVE)/install_manifest_cli.txt "$(INSTALLED)"

uninstall:
	@DESTDIR="$(DESTDIR)" cmake -DMANIFEST="$(INSTALLED)" -P packaging/uninstall.cmake

# build/packages/wgs84rd_VERSION_ARCH.deb and python3-wgs84rd_VERSION_ARCH.deb
deb: native
	@cd $(NATIVE) && cpack -G DEB -B $(CURDIR)/build/packages >/dev/null
	@ls build/packages/*.deb

# build/packages/wgs84rd-VERSION-windows.zip
windows-zip: win32
	@cd $(WIN32) && cpack -G ZIP -B $(CURDIR)/build/packages >/dev/null
	@ls build/packages/*.zip

clean:
	rm -rf build
