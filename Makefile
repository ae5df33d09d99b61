# Thin front door over CMake: `make demo`, `make demo-telnet`, `make test`, `make install`.
.PHONY: all test asan demo demo-telnet install deb dist bench clean format deps

PREFIX ?= /usr/local

all: build/build.ninja
	cmake --build build

# Every target that builds first installs the Debian packages that the
# build, the tests and the demos need, when any is missing (with sudo when
# not root), so a package removed after the first configure comes back; it
# says nothing when none is missing.
deps:
	@tools/install-deps.sh

# Order-only: the packages are looked at every time, before CMake, but
# only a missing build tree is configured.
build/build.ninja: | deps
	cmake --preset dev

test: all
	ctest --preset dev

asan: deps
	cmake --preset asan
	cmake --build build-asan
	ctest --preset asan

# The demos build only the programs they run; `make test` builds the rest.
demo: build/build.ninja
	cmake --build build --target Natal-K
	tools/demo.sh

# natal-host serving the sample board over telnet on 127.0.0.1:2323;
# `make demo-telnet ARGS=--utf8` makes UTF-8 the callers' default.
demo-telnet: build/build.ninja
	cmake --build build --target natal-host Natal-K
	tools/demo-telnet.sh $(ARGS)

# `make install PREFIX=/opt/natal DESTDIR=/tmp/stage` stages a package tree.
install: all
	DESTDIR="$(DESTDIR)" cmake --install build --prefix $(PREFIX)

# The packages, in dist/: `make deb` a Debian package (CPack's DEB
# generator), `make dist` the source tarball and the binary tarball of this
# machine; each writes dist/SHA256SUMS. Built in build-release: the
# programs alone, optimised, with Debian's hardening flags.
deb: build-release/build.ninja
	cmake --build build-release
	tools/dist.sh deb build-release dist

dist: build-release/build.ninja
	cmake --build build-release
	tools/dist.sh tarballs build-release dist

build-release/build.ninja: | deps
	tools/dist.sh configure build-release

# Runs the benchmarks once and writes bench/REPORT.md.
bench:
	bench/run.sh

format:
	git ls-files '*.cc' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-fuzz build-release dist
