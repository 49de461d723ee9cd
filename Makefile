# Set-up, build and run on a fresh Debian 12 machine.
#   make run   installs what is missing, builds, runs the main job
#   make test  installs what is missing, builds with the sanitizers, runs every test

# The Debian packages the build and the tests need.
PACKAGES := cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev \
            libbenchmark-dev zlib1g-dev libpng-dev libjpeg-dev \
            libmeshoptimizer-dev libopenmesh-dev clang libclang-rt-14-dev assimp-utils \
            libegl-dev libgl-dev libgl1-mesa-dri libfreetype-dev fonts-dejavu-core \
            qt6-base-dev xvfb xauth lld

# What only the benchmarks need: the peer tools that bench/compare.sh runs
# beside ours (../shared/yardsticks/get-large.sh builds them from these).
BENCH_PACKAGES := libassimp-dev assimp-utils libcgal-dev libeigen3-dev time

JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
RELEASE_DIR := build/release
TEST_DIR := build/asan
# The debug information of the sanitized and fuzzing builds. `-g1` keeps the
# line tables that the sanitizers' reports need and nothing more: CI builds
# with it (.ci/run), about a fifth faster; a build to be debugged keeps -g.
DEBUG_INFO ?= -g

.PHONY: deps bench-deps build run test tsan bench fuzz-build fuzz install clean

deps:
	@$(MAKE) --no-print-directory install-missing LIST="$(PACKAGES)"

bench-deps:
	@$(MAKE) --no-print-directory install-missing LIST="$(PACKAGES) $(BENCH_PACKAGES)"

.PHONY: install-missing
install-missing:
	@missing=$$(for p in $(LIST); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOREVER_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Installs the release build under PREFIX: bin/vorever, the libraries in
# lib/, the read-only data in share/vorever/. It runs from wherever it is
# put, read-only, by any user; settings and logs go to the user's own folders.
PREFIX ?= /usr/local
install: build
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

SAMPLE_SCENE := $(RELEASE_DIR)/samples/scene.x
SAMPLE_OUTPUT := $(RELEASE_DIR)/samples/scene_saved.x
SAMPLE_SCREENSHOT := $(RELEASE_DIR)/samples/scene_window.png

# With a display: the main window opens with the sample scene. Without one:
# the window runs under Xvfb, its picture is saved beside the sample, and the
# batch job halves the sample scene.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(RELEASE_DIR)/bin/vorever $(SAMPLE_SCENE); \
	else \
	  DBUS_SESSION_BUS_ADDRESS=disabled: xvfb-run -a -s "-screen 0 1280x900x24" \
	    $(RELEASE_DIR)/bin/vorever $(SAMPLE_SCENE) --screenshot $(abspath $(SAMPLE_SCREENSHOT)) && \
	  echo "The main window with the sample scene was drawn under Xvfb and saved as $(SAMPLE_SCREENSHOT)." && \
	  $(RELEASE_DIR)/bin/vorever --batch $(SAMPLE_SCENE) --reduce 50 --export $(SAMPLE_OUTPUT) && \
	  echo "The sample scene was loaded from $(SAMPLE_SCENE), halved and saved as $(SAMPLE_OUTPUT)."; \
	fi

# intercept_tls_get_addr=0: the leak checker of GCC 12 follows the dynamic
# TLS blocks of the libraries that Mesa loads and, at exit, can meet one that
# is already gone and crash ("Tracer caught signal 11") after every test has
# passed. Without the interception it does not read those blocks; leaks are
# still found everywhere else.
test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOREVER_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(DEBUG_INFO)" -DCMAKE_C_FLAGS_DEBUG="$(DEBUG_INFO)"
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && env -u XDG_CONFIG_HOME -u XDG_STATE_HOME ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer, into build/tsan. `make tsan` runs every test;
# `make tsan TSAN_TESTS=ci` builds and runs only what CI checks: the programs
# of tasks, scene, stage, lamp and simplify, the batch and window-mode tests,
# the jobs' two-jobs-at-once rounds and the import of files dropped together
# (each in a document of its own), each program whole in one process
# or, for the longest, in a few side by side (tests/run_programs.sh says
# why); the host's and the window tests, joined by '+', run one after the
# other. The round trips of whole scenes (test_scene's Scenes/SceneRoundTrip)
# are left out: their loads and saves are the batch's, which the batch tests
# run under it, and they would take longer than the rest.
# ignore_noninstrumented_modules=1: Qt, Mesa (and the C++ library) are not
# built with the sanitizer and keep their own threads in step partly through
# futexes that it cannot see; what they read and write through the C library
# (memcpy, malloc, free, a mutex's destruction) is not checked, while their
# locks still count. What the sanitizer still finds inside them is listed,
# each entry with its reason, in tests/tsan.supp; nothing of ours may be.
TSAN_DIR := build/tsan
TSAN_TESTS ?= all
TSAN_OPTIONS_ALL := suppressions=$(abspath tests/tsan.supp) ignore_noninstrumented_modules=1 second_deadlock_stack=1

tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOREVER_TSAN=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(DEBUG_INFO)" -DCMAKE_C_FLAGS_DEBUG="$(DEBUG_INFO)"
ifeq ($(TSAN_TESTS),ci)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target vorever test_tasks test_scene test_stage test_lamp test_simplify test_host test_shell
	env -u XDG_CONFIG_HOME -u XDG_STATE_HOME TSAN_OPTIONS="$(TSAN_OPTIONS_ALL)" tests/run_programs.sh $(TSAN_DIR) $(JOBS) \
	  test_scene:-Scenes/SceneRoundTrip.*@4 test_simplify@2 \
	  'test_host:Batch*:WindowModeTest.*+test_shell:JobsTest.*RoundAfterRound:JobsTest.FilesDroppedOnTheMainWindowAreImportedEachInADocumentOfItsOwn' \
	  test_stage \
	  test_lamp test_tasks
else
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && env -u XDG_CONFIG_HOME -u XDG_STATE_HOME TSAN_OPTIONS="$(TSAN_OPTIONS_ALL)" ctest --output-on-failure -j $(JOBS)
endif

# Then bench/compare.sh measures loading and reduction beside the peers.
bench: bench-deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOREVER_TESTS=OFF -DVOREVER_BENCH=ON
	cmake --build build/bench -j $(JOBS)

# The libFuzzer harnesses (tests/fuzz), built with clang. `make fuzz` runs the
# batch harness on every core over the real files and our fixtures until RUNS
# inputs have been tried; what it finds goes to build/fuzz/findings. Its
# settings and trace logs stay in build/fuzz/home, and its temporary files in
# build/fuzz/tmp (a run ended by a finding or a signal leaves its own there).
# `make fuzz-build FUZZ_BUILD_TYPE=Debug DEBUG_INFO=-g0` builds them
# unoptimised and without debug information, several times faster: enough
# to know that they compile and link, which is what CI checks (.ci/run).
FUZZ_DIR := build/fuzz
FUZZ_BUILD_TYPE ?= RelWithDebInfo
RUNS ?= 1000000
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(FUZZ_BUILD_TYPE) \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(DEBUG_INFO)" -DCMAKE_C_FLAGS_DEBUG="$(DEBUG_INFO)" \
	  -DVOREVER_TESTS=OFF -DVOREVER_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_xfile fuzz_batch fuzz_3ds fuzz_image

fuzz: fuzz-build
	mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/findings $(FUZZ_DIR)/tmp
	cd $(FUZZ_DIR) && TMPDIR=$(abspath $(FUZZ_DIR))/tmp XDG_CONFIG_HOME=$(abspath $(FUZZ_DIR))/home/config XDG_STATE_HOME=$(abspath $(FUZZ_DIR))/home/state \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  bin/fuzz_batch -runs=$(RUNS) -fork=$(JOBS) -ignore_crashes=1 -max_len=65536 -rss_limit_mb=4096 \
	  -artifact_prefix=findings/ corpus $(abspath ../shared/testdata/x) $(abspath tests/data)

clean:
	rm -rf build
