# Korvel: the two commands a newcomer runs are `make run` and `make test`.
# Every target installs what it is missing first, then builds incrementally.

SHELL := /bin/bash
.DEFAULT_GOAL := help

PROFILE ?= local
CONFIG := $(CURDIR)/config/$(PROFILE).json
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Debian packages, one list per piece; installed only when absent.
APT_BUILD := build-essential cmake ninja-build pkg-config clang-format libgtest-dev nodejs
APT_SERVICE := libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libssl-dev libsodium-dev libpoppler-cpp-dev libtesseract-dev tesseract-ocr-slv tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-hrv tesseract-ocr-ita tesseract-ocr-fra tesseract-ocr-nld tesseract-ocr-spa tesseract-ocr-hun tesseract-ocr-ces tesseract-ocr-slk tesseract-ocr-pol tesseract-ocr-osd libxml2-dev libxml2-utils libcairo2-dev libqpdf-dev libleptonica-dev fonts-dejavu-core zlib1g-dev libicu-dev libgmime-3.0-dev libtiff-dev libcurl4-nss-dev nss-plugin-pem libseccomp-dev
APT_HOST := qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-svg-dev qt6-declarative-dev libsodium-dev libbrotli-dev libgl-dev
APT_TEST := chromium xvfb xauth trayer minisign xdotool x11-utils wrk poppler-utils
APT_ALL := $(APT_BUILD) $(APT_SERVICE) $(APT_HOST) $(APT_TEST)

CLIENT_DIST := client/dist/index.html
CLIENT_SOURCES := $(shell find client -path client/node_modules -prune -o -path client/dist -prune -o -type f -print 2>/dev/null) $(wildcard config/*.json)

.PHONY: help deps build build-client build-service build-host run test bench \
        test-format test-client test-service test-host test-e2e

help:
	@echo "make run    build everything and start the product on its local defaults"
	@echo "make test   build everything and run every test layer"
	@echo "make build  build client/dist, build/service and build/host"
	@echo "make bench  run the benchmarks"

# --- installing --------------------------------------------------------------

.deps-apt.stamp: Makefile scripts/ensure-apt.sh
	scripts/ensure-apt.sh $(APT_ALL)
	@touch $@

node_modules/.package-lock.json: package-lock.json package.json client/package.json e2e/package.json | .deps-apt.stamp
	npm ci --no-audit --no-fund
	@touch $@

deps: .deps-apt.stamp node_modules/.package-lock.json

# --- building ----------------------------------------------------------------

build: build-client build-service build-host

build-client: $(CLIENT_DIST)
$(CLIENT_DIST): node_modules/.package-lock.json $(CLIENT_SOURCES)
	KORVEL_PROFILE=$(PROFILE) npm run --workspace client build

build-service: .deps-apt.stamp
	cmake -S service -B build/service -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKORVEL_CONFIG=$(CONFIG)
	cmake --build build/service -j $(JOBS)

build-host: .deps-apt.stamp $(CLIENT_DIST)
	cmake -S host -B build/host -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKORVEL_CONFIG=$(CONFIG) -DKORVEL_CLIENT_DIST=$(CURDIR)/client/dist
	cmake --build build/host -j $(JOBS)

# --- running -----------------------------------------------------------------

run: build
	scripts/run-local.sh $(CONFIG)

# --- testing -----------------------------------------------------------------

test: build
	@scripts/run-tests.sh

test-format: .deps-apt.stamp
	scripts/check-format.sh

test-client: node_modules/.package-lock.json build-service
	npm run --workspace client typecheck
	npm run --workspace client lint
	npm run --workspace client test

test-service: build-service
	ctest --test-dir build/service --output-on-failure

test-host: build-host build-service
	host/tests/run-under-xvfb.sh build/host

test-e2e: build
	npm run --workspace e2e typecheck
	npm run --workspace e2e test

# --- benchmarks --------------------------------------------------------------

# Every bench prints its figures even when an earlier one is over its budget; the target fails at the end.
bench: build
	@status=0; \
	npm run --workspace e2e bench || status=1; \
	npm run --workspace e2e bench:history || status=1; \
	npm run --workspace client bench || status=1; \
	npm run --workspace e2e bench:splitting || status=1; \
	npm run --workspace e2e bench:preview || status=1; \
	npm run --workspace e2e bench:upload || status=1; \
	service/bench/run.sh build/service || status=1; \
	build/service/bench/extraction/korvel-extraction-bench || status=1; \
	host/bench/run.sh build/host || status=1; \
	exit $$status
