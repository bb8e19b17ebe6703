# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# Thin front over CMake and scripts/: `make run`, `make test`, `make test-asan`,
# `make test-tsan` and `make deb`.
BUILD ?= build
# The tests build in a folder of their own, where compiler warnings stop the build (so none
# comes back); a user's make run never stops on one. Each folder keeps its configuration,
# so make run and make test in turn rebuild only what changed.
TEST_BUILD ?= build-test
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)

# The first sanitizer report ends the process with an error, so the test fails. Leaks are
# reported except for the third-party ones listed in the suppression file.
SANITIZER_ENV = \
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0

# A race report makes the process end with an error, so the test fails; it goes on to its
# end first, so that a test that stopped the server lets it go on. The suppressions name
# races inside libraries built without ThreadSanitizer (Qt, GLib), each with why.
TSAN_ENV = TSAN_OPTIONS=exitcode=66:second_deadlock_stack=1:suppressions=$(CURDIR)/scripts/tsan.supp

.PHONY: all deps build run test test-asan test-tsan deb clean

all: build

deps:
	@bash scripts/deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENMARROW_WERROR=OFF

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/demo.sh $(BUILD)

$(TEST_BUILD)/CMakeCache.txt:
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENMARROW_WERROR=ON

test: deps $(TEST_BUILD)/CMakeCache.txt
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The whole suite again on a build with AddressSanitizer and UndefinedBehaviorSanitizer.
$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENMARROW_SANITIZE=ON \
	  -DQUENMARROW_WERROR=ON

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 900

# The tests that cross threads (the connection thread, its waits, Cancel, lost sessions)
# on a build with ThreadSanitizer.
TSAN_TARGETS = dbexpmysql data_tests thread_tests driver_tests ui_tests
TSAN_TESTS = ^(data|thread|driver|ui)\.
# The real program on a virtual display: the X11 client library's own locking, which
# ThreadSanitizer cannot see, is no part of what is checked here.
TSAN_SKIP = ^thread\.Program\.

$(TSAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENMARROW_TSAN=ON \
	  -DQUENMARROW_WERROR=ON

test-tsan: deps $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN_BUILD) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) --timeout 900 \
	  -R '$(TSAN_TESTS)' -E '$(TSAN_SKIP)'

# The Debian package, in $(BUILD)/package/.
deb: build
	cd $(BUILD) && cpack --config CPackConfig.cmake

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
