# Two commands on a fresh machine: `make run` builds and starts the REPL, `make test` builds
# and runs every test; either one first installs the build's missing packages (as root).
# `make bench` runs the benchmarks; `make asan` runs every test under AddressSanitizer and
# UBSan, `make tsan` the threaded suites under ThreadSanitizer.
JOBS ?= $(shell nproc)
PKGS := cmake ninja-build g++ libgtest-dev python3 python3-dev python3-pytest python3-numpy python3-pandas

.PHONY: all build run test bench asan tsan deps clean

all: build

deps:
	@missing=""; for p in $(PKGS); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else echo "missing packages:$$missing (install them as root)"; exit 1; fi; \
	fi

build/build.ninja:
	cmake --preset default

build: build/build.ninja
	cmake --build build -j $(JOBS)

run: deps build
	./build/korvi

test: deps build
	cd build && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in build/bench/*; do echo "== $$b"; $$b || exit 1; done

asan:
	cmake --preset asan && cmake --build build-asan -j $(JOBS) && cd build-asan && ctest --output-on-failure -j $(JOBS)

tsan:
	cmake --preset tsan && cmake --build build-tsan -j $(JOBS) && cd build-tsan && ctest --output-on-failure -j $(JOBS) -R '^(Par|Glob|Find|Sym|Mem|Grade|Abi|Compact|EngineLock|Arrow|MultiSort|Gagg|Group|Csv|ReducePar|AdverbFast|Fusion|Join|AriFloat|AriInt|NumBuiltins|SysBi|SysCmd|KApi|App|Vm|Random|Net|Peers|Outside|Proc|lang_grade_threads|lang_vm_paths|console_statusbar)'

clean:
	rm -rf build build-asan build-tsan build-fuzz
