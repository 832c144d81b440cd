# The two commands a newcomer needs: `make run` and `make test`.
# Both install what is missing first (Debian packages, npm packages from the lock files).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 20

DEB_PACKAGES := cmake g++ make pkg-config git ca-certificates \
	libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libre2-dev nlohmann-json3-dev \
	libgtest-dev libgmock-dev libbenchmark-dev \
	xvfb xauth x11-utils webkit2gtk-driver libgl1-mesa-dri openbox imagemagick xdotool \
	clang libclang-rt-14-dev bsdextrautils

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

FORCE:
.PHONY: all run test deps ui configure build program asan unit-tests ui-tests e2e fuzz fuzz-short bench clean

all: build

# ---- Node -------------------------------------------------------------------
# The locked packages (ui/ and tests/e2e/ together) need Node 22.23.4 or newer on 22, 24.22.1 or
# newer on 24, or 26.12.1 or newer: what all their "engines" admit together (camera-controls asks
# for 22 or newer, webdriver for those versions on its lines). Debian 12's own is 18. When
# the node on PATH is missing or not one of those, a pinned Node and npm are taken from the npm
# registry into .deps/ and put first on PATH for every node and npm step below (pages, page tests,
# e2e, benchmarks). tests/scripts/node_check_test.sh holds the check to the lock files.
NODE_VERSION := 22.24.0
NPM_VERSION := 10.9.11
NODE_SHA512_x64 := bd960f941dc8bede095da8f8fc9c90cb714e80bf01ac4c04a0d3218c3039360cdf92eba862adda948e358ea7403233976d3a7551ce262ed914e1824579590a23
NODE_SHA512_arm64 := f909eb171c3d051d7fb9c66a633d2f0e1813277b701ba342d30df3cce55175e26f486804d3db7e1564734f3d8844bd9e354918c76d96168036f032aa7bd98b1e
NPM_SHA512 := 3da90f8750d59cdb9ac567a167d74341cbc1026a49abb9271e20d62864b14f9f15d757035426732e1d8dfa98cc51a4f668a6e3cdfa5b82d73c31731e80dec88c
NODE_ARCH := $(shell case "$$(uname -m)" in (x86_64) echo x64;; (aarch64|arm64) echo arm64;; esac)
NODE_HOME := $(CURDIR)/.deps/node-$(NODE_VERSION)
NODE_OK := $(shell node -e 'const [a, b, c] = process.versions.node.split(".").map(Number); const from = (y, z) => b > y || (b === y && c >= z); process.exit((a === 22 && from(23, 4)) || (a === 24 && from(22, 1)) || (a === 26 && from(12, 1)) || a > 26 ? 0 : 1)' >/dev/null 2>&1 && echo yes)
ifeq ($(NODE_OK),yes)
NODE_STAMP :=
else
NODE_STAMP := $(NODE_HOME)/.stamp
export PATH := $(NODE_HOME)/bin:$(PATH)
endif

# ---- dependencies -----------------------------------------------------------
.deps/apt.stamp: Makefile
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:" $$missing; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
	@command -v npm >/dev/null || { $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y nodejs npm; }
	@mkdir -p .deps && touch $@

# Unpacked beside the checkout, checked against the pinned digests, and moved into place whole, so a
# broken download never stands on PATH. The node on PATH now is the old one: its npm fetches. The
# folder is named by the version, so only a new pin fetches again.
$(NODE_HOME)/.stamp: | .deps/apt.stamp
	@[ -n "$(NODE_ARCH)" ] || { echo "The npm registry has no Node $(NODE_VERSION) for $$(uname -m)" >&2; exit 1; }
	@echo "The locked packages need Node 22.23.4 or newer on 22, 24.22.1 or newer on 24, or 26.12.1 or newer (found: $$(node --version 2>/dev/null || echo none)): installing Node $(NODE_VERSION) from the npm registry into $(NODE_HOME)"
	rm -rf $(NODE_HOME) $(NODE_HOME).part && mkdir -p $(NODE_HOME).part/bin $(NODE_HOME).part/lib/node_modules/npm
	cd $(NODE_HOME).part && npm pack --silent node-linux-$(NODE_ARCH)@$(NODE_VERSION) npm@$(NPM_VERSION) >/dev/null
	cd $(NODE_HOME).part && sha512sum --check --strict --quiet <<< "$(NODE_SHA512_$(NODE_ARCH))  node-linux-$(NODE_ARCH)-$(NODE_VERSION).tgz"$$'\n'"$(NPM_SHA512)  npm-$(NPM_VERSION).tgz"
	cd $(NODE_HOME).part && tar -xzf node-linux-$(NODE_ARCH)-$(NODE_VERSION).tgz --strip-components=1 package/bin/node package/LICENSE
	cd $(NODE_HOME).part && tar -xzf npm-$(NPM_VERSION).tgz --strip-components=1 -C lib/node_modules/npm
	cd $(NODE_HOME).part && for tool in npm npx; do \
	  printf '#!/bin/sh\nexec "$$(dirname "$$0")/node" "$$(dirname "$$0")/../lib/node_modules/npm/bin/%s-cli.js" "$$@"\n' $$tool > bin/$$tool && chmod +x bin/$$tool; \
	done
	rm -f $(NODE_HOME).part/*.tgz && mv $(NODE_HOME).part $(NODE_HOME)
	[ "$$($(NODE_HOME)/bin/node --version)" = v$(NODE_VERSION) ] && [ "$$($(NODE_HOME)/bin/npm --version)" = $(NPM_VERSION) ]
	@touch $@

# Installed again when the lock file or the pinned Node changes; the Debian step only has to have run.
ui/node_modules/.package-lock.json: ui/package-lock.json $(NODE_STAMP) | .deps/apt.stamp
	cd ui && npm ci --no-audit --no-fund
	@touch $@

tests/e2e/node_modules/.package-lock.json: tests/e2e/package-lock.json $(NODE_STAMP) | .deps/apt.stamp
	cd tests/e2e && npm ci --no-audit --no-fund
	@touch $@

deps: .deps/apt.stamp ui/node_modules/.package-lock.json tests/e2e/node_modules/.package-lock.json

# ---- build ------------------------------------------------------------------
# The pages are built again only when something they are made from is newer than their last
# build: a source, the lock file or the build config under ui/ (the folders below it count too,
# so a file removed or renamed there rebuilds them), or the installed packages; page tests do
# not count. A missing page build is always made. (The sources are searched, not listed as
# prerequisites: route folders such as "(app)" read as archive members to make.)
PAGES_STAMP := .deps/pages.stamp
PAGES_STALE := $(shell [ -f $(PAGES_STAMP) ] && [ -f ui/build/index.html ] && \
	[ -z "$$(find ui -mindepth 1 \( -path ui/node_modules -o -path ui/build -o -path ui/.svelte-kit \) -prune \
	  -o \( -name '*.test.*' -o -name '*.timestamp-*' \) -o -newer $(PAGES_STAMP) -print -quit)" ] || echo FORCE)

# The stamp takes its time from before the build, so that a source saved while the pages build is
# newer than it and builds them again; only a build that succeeds puts it in place, and a build
# that starts takes the old one away, so that one cut off or failed leaves the pages to be built
# the next time whatever started it. Two makes at once build the pages in turn.
$(PAGES_STAMP): ui/node_modules/.package-lock.json $(PAGES_STALE)
	@mkdir -p .deps
	@exec 9>.deps/pages.lock && flock 9 && rm -f $@ && touch $@.next && echo "cd ui && npm run build" && \
	  (cd ui && npm run build) && mv $@.next $@

ui: $(PAGES_STAMP)

configure: .deps/apt.stamp ui
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The program and its engines only; the tests are built by `make build` and `make test`.
program: configure
	cmake --build $(BUILD) -j$(JOBS) --target veltrano Qlion6 QuellionLight

asan: .deps/apt.stamp ui
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELTRANO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)

run: program
	./$(BUILD)/veltrano

# ---- tests ------------------------------------------------------------------
unit-tests: build asan
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS) -L unit

ui-tests: ui/node_modules/.package-lock.json
	cd ui && npm run check
	cd ui && npx vitest run

e2e: build tests/e2e/node_modules/.package-lock.json
	cd tests/e2e && node --test --test-concurrency=1 --test-reporter=spec

fuzz-build: .deps/apt.stamp ui
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_targets

fuzz-short: fuzz-build
	./tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz: fuzz-build
	./tests/fuzz/run.sh $(FUZZ_BUILD) 600

bench: build tests/e2e/node_modules/.package-lock.json
	./bench/run.sh $(BUILD)

test: unit-tests ui-tests e2e fuzz-short

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) ui/build ui/.svelte-kit
