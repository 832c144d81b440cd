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
	xvfb xauth x11-utils webkit2gtk-driver libgl1-mesa-dri openbox imagemagick \
	clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all run test deps ui build asan unit-tests ui-tests e2e fuzz fuzz-short bench clean

all: build

# ---- dependencies -----------------------------------------------------------
.deps/apt.stamp: Makefile
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:" $$missing; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
	@command -v node >/dev/null || { $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y nodejs npm; }
	@mkdir -p .deps && touch $@

ui/node_modules/.package-lock.json: ui/package-lock.json .deps/apt.stamp
	cd ui && npm ci --no-audit --no-fund
	@touch $@

tests/e2e/node_modules/.package-lock.json: tests/e2e/package-lock.json .deps/apt.stamp
	cd tests/e2e && npm ci --no-audit --no-fund
	@touch $@

deps: .deps/apt.stamp ui/node_modules/.package-lock.json tests/e2e/node_modules/.package-lock.json

# ---- build ------------------------------------------------------------------
ui: ui/node_modules/.package-lock.json
	cd ui && npm run build

build: .deps/apt.stamp ui
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

asan: .deps/apt.stamp ui
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELTRANO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)

run: build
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
