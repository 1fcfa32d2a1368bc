# The front door: `make demo` and `make test` set up what is missing, build
# and run. The build itself is CMake with Ninja.
BUILD       := build
BUILD_ASAN  := build-asan
BUILD_TSAN  := build-tsan
BUILD_FUZZ  := build-fuzz
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
# Compile jobs a build may run; `make test` builds its four builds at once,
# each with half the cores (four at full width would need memory for four
# times as many compilers at once).
BUILD_JOBS  ?= $(JOBS)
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
	cmake --build $(BUILD) -j $(BUILD_JOBS)

build-asan: deps
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELBOR_SANITIZE=ON -DZELBOR_WERROR=ON
	cmake --build $(BUILD_ASAN) -j $(BUILD_JOBS)

# ThreadSanitizer excludes AddressSanitizer: a build of its own, for the
# tests with a second thread (tests/CMakeLists.txt chooses them).
build-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELBOR_TSAN=ON -DZELBOR_WERROR=ON
	cmake --build $(BUILD_TSAN) -j $(BUILD_JOBS)

build-fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DZELBOR_FUZZ=ON -DZELBOR_TESTS=OFF -DZELBOR_BENCH=OFF -DZELBOR_WERROR=ON
	cmake --build $(BUILD_FUZZ) -j $(BUILD_JOBS)

# The demo needs only the program: fewer packages, and no test build.
demo:
	@bash scripts/install-deps.sh demo
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target zelbor
	bash scripts/make-sample-image.sh $(BUILD)/sample-1440k.img
	$(BUILD)/zelbor $(BUILD)/sample-1440k.img

# `make test`: the four builds at once; then their suites side by side (most of their tests wait on a
# terminal, a tool or a slowed disk more than they compute); last, and
# apart from the rest, the few tests that judge spans of wall time (label
# wall_time), which the others' load could stretch. Each build runs its
# own one at a time; on a machine of eight cores or more the builds' ones
# run beside each other (a handful of tests that mostly wait, each with
# cores to spare), on a smaller one build after build. Everything runs
# even after a failure, and the end names each build whose tests failed.
# `make test-normal` (and the others) runs one build's whole suite by
# itself.
TEST_BUILDS := test-normal test-asan test-tsan test-fuzz
WALL_TIME_BUILDS ?= $(shell [ $(JOBS) -ge 8 ] 2>/dev/null && echo 4 || echo 1)
test: deps
	@rm -f $(addsuffix /.tests-passed-*,$(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)) \
	  $(addsuffix /.tests-skipped-*,$(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ))
	@$(MAKE) --no-print-directory -k -j 4 --output-sync=target build build-asan build-tsan build-fuzz \
	  DEPS_CHECKED=1 BUILD_JOBS=$$(( ($(JOBS) + 1) / 2 )) || true
	@$(MAKE) --no-print-directory -k -j 4 --output-sync=target $(TEST_BUILDS) DEPS_CHECKED=1 \
	  SUITE="-LE wall_time" SUITE_PART=side-by-side || true
	@$(MAKE) --no-print-directory -k -j $(WALL_TIME_BUILDS) --output-sync=target $(TEST_BUILDS) \
	  DEPS_CHECKED=1 SUITE="-L wall_time" SUITE_PART=alone NO_TESTS=ignore || true
	@bash scripts/skipped-tests.sh summary $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)
	@failed=""; \
	for dir in $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ); do \
	  for part in side-by-side alone; do \
	    [ -f $$dir/.tests-passed-$$part ] || failed="$$failed $$dir($$part)"; \
	  done; \
	done; \
	if [ -n "$$failed" ]; then echo "make test: failed:$$failed" >&2; exit 1; fi; \
	echo "make test: $(TEST_BUILDS) passed"

# One build's suite, or the part of it that SUITE selects; a suite that
# passes leaves a mark for `make test` to find. CTest names the tests it
# skipped, and only the log of their output (which a copy of its console
# output, -O, finds again) has the reason each gave: the end of each suite
# shows them, passed or failed, and `make test` counts them by reason.
SUITE      ?=
SUITE_PART ?= whole
NO_TESTS   ?= error
define run_suite
	ctest --test-dir $(1) --output-on-failure --no-tests=$(NO_TESTS) -j $(JOBS) $(SUITE) \
	  -O $(1)/.ctest-console-$(SUITE_PART).log || \
	  { bash scripts/skipped-tests.sh show $(1) $(SUITE_PART); exit 1; }
	@bash scripts/skipped-tests.sh show $(1) $(SUITE_PART)
	@touch $(1)/.tests-passed-$(SUITE_PART)
endef

test-normal: build
	$(call run_suite,$(BUILD))

test-asan: build-asan
	$(call run_suite,$(BUILD_ASAN))

test-tsan: build-tsan
	$(call run_suite,$(BUILD_TSAN))

test-fuzz: build-fuzz
	$(call run_suite,$(BUILD_FUZZ))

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
