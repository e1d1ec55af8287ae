# The commands of the README. Each does its own set-up.

# release, asan or tsan: see CMakePresets.json.
PRESET ?= release
# ON or OFF; the build folder remembers it.
WERROR ?=
# Further arguments for the system tests: make test TESTS="-k norvata"
TESTS ?=
# Only some of the measurements: make bench BENCH="ping relay"
BENCH ?=

BUILD := $(if $(filter release,$(PRESET)),build,build-$(PRESET))
PYTHON := /usr/bin/python3 -B
SOURCES = $(shell find src tests -name '*.cpp' -o -name '*.h')

.PHONY: build test run bench lint format check-format check-includes packages clean

build: packages
	cmake --preset $(PRESET) $(if $(WERROR),-DTVGATE_WERROR=$(WERROR)) --log-level=WARNING >/dev/null
	cmake --build $(BUILD)

test: build
	cmake --build $(BUILD) --target tests
	$(if $(filter release,$(PRESET)),,TVGATE_TEST_TIME_LIMIT=480) $(BUILD)/bin/unit-tests --gtest_brief=1
	$(if $(filter release,$(PRESET)),,TVGATE_TEST_TIME_LIMIT=480) $(BUILD)/bin/mask-tests --gtest_brief=1
	TVGATE_BUILD=$(BUILD) $(PYTHON) -m pytest --numprocesses=auto $(TESTS)

run: build
	@TVGATE_BUILD=$(BUILD) exec $(PYTHON) -m sim.demo

bench: build
	TVGATE_BUILD=$(BUILD) $(PYTHON) -m bench $(BENCH)

lint: packages check-includes
	cmake --preset lint --log-level=WARNING >/dev/null
	run-clang-tidy-16 -p build-lint -quiet -extra-arg=-Wno-unknown-warning-option '^$(CURDIR)/src/'

format: packages
	@clang-format -i $(SOURCES)

check-format: packages
	@clang-format --dry-run --Werror $(SOURCES)

# What a plug-in may include: see docs/writing-a-plugin.md.
check-includes:
	@scripts/check-plugin-includes

packages:
	@scripts/install-packages

clean:
	rm -rf build build-asan build-tsan build-lint
