# Developer targets. They assume the set-up is done (scripts/install-deps)
# and build in $(QUORVELLA_BUILD_DIR), build/ unless set.
QUORVELLA_BUILD_DIR ?= build
export QUORVELLA_BUILD_DIR

.PHONY: build
build:
	scripts/configure

.PHONY: test
test: build
	ctest --test-dir "$(QUORVELLA_BUILD_DIR)" --output-on-failure -j "$$(nproc)"

# The window in play, drawn offscreen from a scripted game, for the README.
.PHONY: screenshot
screenshot: build
	QT_QPA_PLATFORM=offscreen "$(QUORVELLA_BUILD_DIR)/tests/screenshot" docs/screenshot.png

# Builds the Debian package in $(DEB_DIR), from a copy of the tree: the
# package build writes beside and inside its source, and the working tree
# stays clean. Leaves $(DEB_DIR)/quorvella_<version>_<arch>.deb.
DEB_DIR ?= build-deb

.PHONY: deb
deb:
	$(if $(DEB_DIR),,$(error DEB_DIR must name a directory))
	scripts/install-deps
	rm -rf $(DEB_DIR)/src
	mkdir -p $(DEB_DIR)/src
	tar -c --exclude=./.git --exclude='./build*' --exclude='./obj-*' --exclude=./.cache \
	    --exclude=./debian/build --exclude=./debian/quorvella . | tar -x -C $(DEB_DIR)/src
	cd $(DEB_DIR)/src && dpkg-buildpackage -us -uc -b
	rm -rf $(DEB_DIR)/src

# Builds what is missing and installs the game (sudo make install), by
# default below /usr/local; PREFIX=/usr and DESTDIR=... are honoured.
.PHONY: install
install:
	scripts/configure
	cmake --install "$${QUORVELLA_BUILD_DIR:-build}" $(if $(PREFIX),--prefix "$(PREFIX)")

# The benchmark table of docs/performance.md (about six minutes).
.PHONY: bench
bench:
	scripts/bench

# Each fuzz target for FUZZ_SECONDS (60 unless set), in build-fuzz/ with clang.
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz:
	scripts/fuzz $(FUZZ_SECONDS)
