# Shortcuts for scripts/build.sh, which does the work (and installs what the
# build needs from Debian when it is missing).
.PHONY: all demo test deps install clean
PREFIX ?= /usr/local
all:
	scripts/build.sh build
demo:
	scripts/build.sh demo
test:
	scripts/build.sh test
deps:
	scripts/build.sh deps
# The programs into $(DESTDIR)$(PREFIX)/bin, their manual pages into
# $(DESTDIR)$(PREFIX)/share/man/man1.
install:
	PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" scripts/build.sh install
clean:
	rm -rf build build-asan build-fuzz
