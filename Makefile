# Thin front door over CMake: `make demo`, `make test`.
.PHONY: all test asan demo clean format

all: build/build.ninja
	cmake --build build

build/build.ninja:
	cmake --preset dev

test: all
	ctest --preset dev

asan:
	cmake --preset asan
	cmake --build build-asan
	ctest --preset asan

demo: all
	tools/demo.sh

format:
	git ls-files '*.cc' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-fuzz
