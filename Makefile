# The two set-up commands of the README. Both start from a fresh Debian 12 machine.
.PHONY: run test deps build

deps:
	scripts/install-deps.sh

build: deps
	cmake --preset dev
	cmake --build --preset dev

# Builds the program, creates the machine folders and starts it.
run: build
	cmake --build --preset dev --target machine-dirs
	./build/dev/src/shell/Varnello.bin

# Builds and runs every test; the core tests again under ASan + UBSan; replays the fuzz corpora.
test: build
	ctest --preset dev
	cmake --preset fuzz
	cmake --build --preset fuzz
	ctest --preset fuzz
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan
