# The two set-up commands of the README. Both start from a fresh Debian 12 machine.
# `make package` builds the Debian package varnello_VERSION_amd64.deb in this folder.
.PHONY: run test deps package

deps:
	scripts/install-deps.sh

# Builds the program, creates the machine folders and starts it. Warnings stay warnings here.
run: deps
	cmake --preset dev -DVARNELLO_WERROR=OFF
	cmake --build --preset dev
	cmake --build --preset dev --target machine-dirs
	./build/dev/src/shell/Varnello.bin

# Builds and runs every test, with warnings as errors; the core tests again under ASan + UBSan;
# replays the fuzz corpora; runs the soak test of the whole window under ASan + UBSan.
test: deps
	cmake --preset dev -DVARNELLO_WERROR=ON
	cmake --build --preset dev
	ctest --preset dev
	cmake --preset fuzz
	cmake --build --preset fuzz
	ctest --preset fuzz
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan
	cmake --preset asan-gui
	cmake --build --preset asan-gui
	ctest --preset asan-gui

# The Debian package: a Release build of both programs, packed by CPack into this folder.
package: deps
	cmake --preset package
	cmake --build --preset package
	cd build/package && cpack -G DEB -B "$(CURDIR)/build/package/deb"
	cp build/package/deb/varnello_*_amd64.deb .
