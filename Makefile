# The front door: `make demo` and `make test` set up what is missing, build
# and run. The build itself is CMake with Ninja.
BUILD       := build
BUILD_ASAN  := build-asan
BUILD_TSAN  := build-tsan
BUILD_FUZZ  := build-fuzz
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX      ?= /usr/local
DESTDIR     ?=

.PHONY: all deps build build-asan build-fuzz demo test test-normal test-asan test-fuzz bench clean
.PHONY: build-tsan test-tsan
.PHONY: program install uninstall package screenshots

all: build

# `make test` checks once for all its builds (DEPS_CHECKED).
deps:
	@$(if $(DEPS_CHECKED),:,bash scripts/install-deps.sh)

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELBOR_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELBOR_SANITIZE=ON -DZELBOR_WERROR=ON
	cmake --build $(BUILD_ASAN) -j $(JOBS)

# ThreadSanitizer excludes AddressSanitizer: a build of its own, for the
# tests with a second thread (tests/CMakeLists.txt chooses them).
build-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELBOR_TSAN=ON -DZELBOR_WERROR=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS)

build-fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DZELBOR_FUZZ=ON -DZELBOR_TESTS=OFF -DZELBOR_BENCH=OFF -DZELBOR_WERROR=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

# The demo needs only the program: fewer packages, and no test build.
demo:
	@bash scripts/install-deps.sh demo
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target zelbor
	bash scripts/make-sample-image.sh $(BUILD)/sample-1440k.img
	$(BUILD)/zelbor $(BUILD)/sample-1440k.img

# Each build is built and tested even when one before it failed, so that
# one run shows every failure; the end names the builds that failed.
TEST_BUILDS := test-normal test-asan test-tsan test-fuzz
test: deps
	@failed=""; \
	for target in $(TEST_BUILDS); do \
	  $(MAKE) --no-print-directory $$target DEPS_CHECKED=1 || failed="$$failed $$target"; \
	done; \
	if [ -n "$$failed" ]; then echo "make test: failed:$$failed" >&2; exit 1; fi; \
	echo "make test: $(TEST_BUILDS) passed"

test-normal: build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

test-asan: build-asan
	ctest --test-dir $(BUILD_ASAN) --output-on-failure --no-tests=error -j $(JOBS)

test-tsan: build-tsan
	ctest --test-dir $(BUILD_TSAN) --output-on-failure --no-tests=error -j $(JOBS)

test-fuzz: build-fuzz
	ctest --test-dir $(BUILD_FUZZ) --output-on-failure --no-tests=error -j 2

bench: build
	bash scripts/run-benchmarks.sh $(BUILD)

# Installing needs only the program and its man page; an existing build/
# is used as it is configured.
program:
	@bash scripts/install-deps.sh program
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target zelbor zelbor_man_page

install: program
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

# The Debian package, build/zelbor_VERSION_ARCH.deb.
package: program
	cmake --build $(BUILD) --target package

# The README's pictures, rendered anew from the current code.
screenshots: build
	cmake --build $(BUILD) -j $(JOBS) --target zelbor_screenshots
	bash scripts/make-screenshots.sh $(BUILD)/tests/screenshots/zelbor_screenshots docs/screenshots

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)
