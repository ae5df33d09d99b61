#!/usr/bin/env bash
# `make dist`'s tarballs, made by tools/dist.sh from the built tree: the
# source tarball holds the files git tracks under natal-VERSION/ and builds
# the programs on its own; the binary tarball holds the installed tree for
# /usr/local under natal-VERSION-linux-MACHINE/ and unpacks as the README
# says; SHA256SUMS checks both; a second run gives the same bytes.
#   dist_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-dist-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for run in 1 2; do
  if ! "$source/tools/dist.sh" tarballs "$build" "$work/out$run" > "$work/dist.log" 2>&1; then
    cat "$work/dist.log"; echo "FAIL: tools/dist.sh tarballs failed"; exit 1
  fi
done
out=$work/out1
version=$("$build/Natal-K" --version | sed -n 's/^Natal-K //p')
source_tar=$out/natal-$version.tar.gz
binary_name=natal-$version-linux-$(uname -m)
binary_tar=$out/$binary_name.tar.gz
[[ -f $source_tar ]] || fail "no ${source_tar##*/}"
[[ -f $binary_tar ]] || fail "no ${binary_tar##*/}"
((failures == 0)) || exit 1

sums=$(cd "$out" && sha256sum -c SHA256SUMS 2>&1) || fail "sha256sum -c SHA256SUMS: $sums"
listed=$(awk '{print $2}' "$out/SHA256SUMS" | sort | tr '\n' ' ')
[[ $listed == "${binary_tar##*/} ${source_tar##*/} " ]] || fail "SHA256SUMS lists: $listed"
cmp -s "$out/SHA256SUMS" "$work/out2/SHA256SUMS" ||
  fail "a second run gave other bytes: $(diff "$out/SHA256SUMS" "$work/out2/SHA256SUMS")"

# The source: exactly what git tracks (where the source is a checkout).
if git -C "$source" rev-parse --show-toplevel > /dev/null 2>&1; then
  tracked=$(git -C "$source" ls-files | while IFS= read -r f; do
    [[ -e $source/$f ]] && echo "natal-$version/$f"; done | LC_ALL=C sort)
  packed=$(tar -tzf "$source_tar" | grep -v '/$' | LC_ALL=C sort)
  [[ $tracked == "$packed" ]] ||
    fail "the source tarball is not the tracked files: $(diff <(echo "$tracked") <(echo "$packed") | head -20)"
fi
# ... and it builds the programs by itself, as `make deb` and `make dist` do.
mkdir -p "$work/unpacked"
tar -xzf "$source_tar" -C "$work/unpacked"
tree=$work/unpacked/natal-$version
if ! "$tree/tools/dist.sh" configure "$work/release" > "$work/build.log" 2>&1 ||
  ! cmake --build "$work/release" >> "$work/build.log" 2>&1; then
  tail -30 "$work/build.log"; fail "the source tarball does not build"
elif [[ $("$work/release/Natal-K" --version) != "Natal-K $version" ]]; then
  fail "Natal-K built from the source tarball says $("$work/release/Natal-K" --version 2>&1)"
# ... and makes the same source tarball again, with no git to ask.
elif ! "$tree/tools/dist.sh" tarballs "$work/release" "$work/again" > "$work/again.log" 2>&1; then
  cat "$work/again.log"; fail "tools/dist.sh tarballs fails in the unpacked source"
elif [[ $(tar -tzf "$work/again/${source_tar##*/}" | LC_ALL=C sort) != $(tar -tzf "$source_tar" | LC_ALL=C sort) ]]; then
  fail "the unpacked source packs other files: $(diff <(tar -tzf "$work/again/${source_tar##*/}" | LC_ALL=C sort) \
    <(tar -tzf "$source_tar" | LC_ALL=C sort) | head)"
fi

# The binary tarball: one top folder, root's files, the tree of /usr/local.
listing=$(tar -tzvf "$binary_tar")
names=$(tar -tzf "$binary_tar")
outside=$(grep -v "^$binary_name/" <<< "$names")
[[ -z $outside ]] || fail "names outside $binary_name/: $outside"
not_root=$(awk '$2 != "0/0"' <<< "$listing")
[[ -z $not_root ]] || fail "files not root's: $not_root"
for name in bin/Natal-K bin/Natal-E bin/natal-host share/man/man1/Natal-K.1 share/man/man1/Natal-E.1 \
  share/man/man1/natal-host.1 lib/systemd/system/natal-host.service lib/systemd/system/natal-bulletin.service \
  lib/systemd/system/natal-bulletin.timer share/doc/natal/copyright \
  share/doc/natal/examples/board/door/Natal-K.Cfg share/doc/natal/examples/synchronet/install-xtrn.ini; do
  grep -qx "$binary_name/$name" <<< "$names" || fail "the binary tarball has no $name"
done
# Unpacked as the README says, into a prefix of its own here.
mkdir -p "$work/prefix"
tar -xzf "$binary_tar" -C "$work/prefix" --strip-components=1
[[ $("$work/prefix/bin/Natal-K" --version 2>&1) == "Natal-K $version" ]] ||
  fail "the unpacked Natal-K --version says $("$work/prefix/bin/Natal-K" --version 2>&1)"
grep -q '^ExecStart=/usr/local/bin/natal-host ' "$work/prefix/lib/systemd/system/natal-host.service" ||
  fail "the unit's ExecStart: $(grep ExecStart= "$work/prefix/lib/systemd/system/natal-host.service")"

((failures == 0)) || exit 1
echo "ok: ${source_tar##*/} builds, ${binary_tar##*/} unpacks and runs, SHA256SUMS checks both"
