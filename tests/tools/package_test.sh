#!/usr/bin/env bash
# package_test.sh BUILD_DIRECTORY SOURCE_DIRECTORY: installs the build into a staging prefix and
# checks what a user gets: the installed trace tool gives the build's output, the desktop entry
# and the AppStream metainfo validate, every manual page renders without a warning, and the
# Debian package builds, lists its files and the dependencies the packaging found, states the
# MIT (Expat) licence, and passes lintian without an error and without a hardening tag.
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage

cmake --install "$build" --prefix "$stage" > /dev/null
for program in plivora plivora-trace plivora-record plivora-replay; do
  [ -x "$stage/bin/$program" ] || { echo "not installed: bin/$program"; exit 1; }
done
"$stage/bin/plivora-trace" "$source/tests/data/stirred.trace" > "$work/installed"
"$build/plivora-trace" "$source/tests/data/stirred.trace" > "$work/built"
cmp "$work/installed" "$work/built"
echo "ok: the installed plivora-trace gives the build's $(wc -l < "$work/built") lines"

desktop-file-validate "$stage/share/applications/plivora.desktop"
grep -q '^Icon=plivora$' "$stage/share/applications/plivora.desktop"
# A dock matches the window to this entry by the window's class (WM_CLASS "plivora").
grep -q '^StartupWMClass=plivora$' "$stage/share/applications/plivora.desktop"
[ -f "$stage/share/icons/hicolor/scalable/apps/plivora.svg" ]
echo "ok: the desktop entry validates and its icon is installed"

metainfo=$stage/share/metainfo/io.github.plivora.Plivora.metainfo.xml
appstreamcli validate --no-net "$metainfo"
grep -q '<project_license>MIT</project_license>' "$metainfo"
grep -q '<launchable type="desktop-id">plivora.desktop</launchable>' "$metainfo"
echo "ok: the AppStream metainfo validates, with the MIT licence and the desktop entry"

for page in plivora plivora-trace plivora-record plivora-replay; do
  file=$stage/share/man/man1/$page.1.gz
  MANWIDTH=80 man --warnings -l "$file" > "$work/page" 2> "$work/warnings"
  if [ -s "$work/warnings" ]; then cat "$work/warnings"; exit 1; fi
  grep -q "EXIT STATUS" "$work/page"
done
# The benchmark is not installed, but its page is read in the tree.
MANWIDTH=80 man --warnings -l "$source/docs/man/plivora-bench.1" > "$work/page" 2> "$work/warnings"
if [ -s "$work/warnings" ]; then cat "$work/warnings"; exit 1; fi
grep -q "EXIT STATUS" "$work/page"
echo "ok: the five manual pages render without warnings"

# Whoever builds the package is its maintainer; this test's name is its own, at a host that
# can never exist.
maintainer="Plivora package test <package-test@plivora.invalid>"
(cd "$work" && DEBFULLNAME= DEBEMAIL="$maintainer" EMAIL= \
   cpack -G DEB --config "$build/CPackConfig.cmake" > cpack.log) ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/plivora_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' > "$work/files"
for path in usr/bin/plivora usr/bin/plivora-trace usr/bin/plivora-record usr/bin/plivora-replay \
            usr/share/applications/plivora.desktop usr/share/man/man1/plivora.1.gz \
            usr/share/metainfo/io.github.plivora.Plivora.metainfo.xml \
            usr/share/doc/plivora/copyright; do
  grep -qx "./$path" "$work/files" || { echo "not in the package: $path"; exit 1; }
done
# The licence as Debian states it, and no placeholder address or home page of any kind.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/plivora/copyright > "$work/copyright"
grep -qx 'License: Expat' "$work/copyright" ||
  { echo "the package's copyright file does not state the Expat licence"; exit 1; }
if dpkg-deb -f "$deb" | grep -i 'example'; then echo "a placeholder in the control file"; exit 1; fi
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
  { echo "the maintainer is not the builder: $(dpkg-deb -f "$deb" Maintainer)"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "ok: $(basename "$deb") holds $(grep -vc '/$' "$work/files") files; Depends: $depends"
case $depends in *libglut*libopengl*|*libopengl*libglut*|*libglut*) ;; *)
  echo "the package's dependencies lack GLUT"; exit 1 ;; esac
status=0
lintian --fail-on error "$deb" > "$work/lintian" 2>&1 || status=$?
grep -v "running with root" "$work/lintian" || true
[ "$status" -eq 0 ] || { echo "lintian found errors"; exit 1; }
echo "ok: lintian reports no error ($(grep -c '^W:' "$work/lintian" || true) warnings)"
lintian -I "$deb" 2>&1 | grep 'hardening-' > "$work/hardening" || true
if [ -s "$work/hardening" ]; then cat "$work/hardening"; echo "the programs lack hardening"; exit 1; fi
echo "ok: lintian -I finds no hardening tag"
