# Shortcuts for scripts/build.sh, which does the work (and installs what the
# build needs from Debian when it is missing).
.PHONY: all demo test deps clean
all:
	scripts/build.sh build
demo:
	scripts/build.sh demo
test:
	scripts/build.sh test
deps:
	scripts/build.sh deps
clean:
	rm -rf build build-asan build-fuzz
