# The README's two commands: `make test` and `make demo`. Both set up a fresh machine first.
SHELL := /bin/bash
.PHONY: test demo bench setup build clean

setup:
	@scripts/setup.sh

build: setup
	@cmake --preset i686 >/dev/null
	@cmake --build --preset i686
	@cmake --preset x86_64 >/dev/null
	@cmake --build --preset x86_64

test: build
	@scripts/run-tests.sh

demo: build
	@scripts/demo.sh

bench: build
	@bench/run-bench.sh

clean:
	rm -rf build
