# Top-level driver: `make test` and `make run` do all the set-up they need.
BUILD ?= build
JOBS ?= $(shell nproc)
SANITIZE ?= OFF
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps configure build test run bench clean install deb atlas atlas-screenshot

all: build

deps:
	@sh tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=$(SANITIZE) $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@if [ -n "$$DISPLAY" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then \
	  ./$(BUILD)/korvane $(BUILD)/sample; \
	else \
	  echo "No X display to open the window on; what korvane-cli shows of $(BUILD)/sample instead:"; \
	  ./$(BUILD)/korvane-cli info $(BUILD)/sample && ./$(BUILD)/korvane-cli list $(BUILD)/sample; \
	fi

# `make install PREFIX=DIR` (DESTDIR is honoured); `make deb` writes
# $(BUILD)/korvane_VERSION_ARCH.deb.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

deb: build
	cd $(BUILD) && cpack -G DEB

screenshot: build ; mkdir -p docs && KV_SCREENSHOT=$(CURDIR)/docs/screenshot.png ./$(BUILD)/test_shell --gtest_filter=Rooms.CommandLineGameRoomObjectStatusAndScrolling
# The sample game's atlas in $(BUILD)/atlas (open $(BUILD)/atlas/index.html);
# docs/atlas.png, the README's picture of it, made by the browser tests.
atlas: build
	./$(BUILD)/korvane-cli atlas $(BUILD)/sample $(BUILD)/atlas
atlas-screenshot: build
	mkdir -p docs && KV_ATLAS_SCREENSHOT=$(CURDIR)/docs/atlas.png ./$(BUILD)/test_atlas --gtest_filter=Games/AtlasGame.InTheBrowser/sample
bench: build
	./$(BUILD)/korvane-bench

clean:
	rm -rf $(BUILD)
