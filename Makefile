# make run    install what is missing, build, start the program
#             (without a display: run it on a virtual display, save build/screenshot.png, exit)
# make test   install, build, run every test; then again with ASan and UBSan
# make bench  build and run the benchmarks (Kura against SQLite)

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

# ccache: paths relative to the checkout, so every clone (CI's among them)
# shares one cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: all deps build run test test-normal test-asan bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/app/torivelle; \
	else \
	  xvfb-run -a -s "-screen 0 1280x800x24" $(BUILD)/app/torivelle --screenshot $(BUILD)/screenshot.png \
	    && echo "No display: the main window was saved to $(BUILD)/screenshot.png"; \
	fi

test: test-normal test-asan

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DKURA_SANITIZE=ON -DKURA_WITH_UI=OFF -DKURA_WITH_BENCH=OFF

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build
	$(BUILD)/bench/kura_bench
	$(BUILD)/bench/suite/kura_bench_suite

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
