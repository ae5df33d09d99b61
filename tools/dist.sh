#!/usr/bin/env bash
# The packages of a release, for `make deb` and `make dist`:
#   dist.sh configure BUILD       configure BUILD for the packages: the programs
#                                 alone, optimised, with Debian's hardening flags
#                                 where dpkg-buildflags is there
#   dist.sh deb BUILD OUT         OUT/natal_VERSION-1_ARCH.deb (CPack's DEB generator)
#   dist.sh tarballs BUILD OUT    OUT/natal-VERSION.tar.gz (the source) and
#                                 OUT/natal-VERSION-linux-MACHINE.tar.gz (the
#                                 programs installed for /usr/local)
# deb and tarballs then write OUT/SHA256SUMS for every package of this
# version in OUT.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd -P)
mode=${1:?usage: dist.sh configure|deb|tarballs BUILD [OUT]}
build=${2:?usage: dist.sh configure|deb|tarballs BUILD [OUT]}

if [[ $mode == configure ]]; then
  # RelWithDebInfo as the tests build (GCC 12 at -O3 warns falsely in
  # std::string, and warnings are errors); CPack and --strip drop the
  # debugging information.
  if command -v dpkg-buildflags > /dev/null; then
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    export CXXFLAGS="$CXXFLAGS $CPPFLAGS" CFLAGS="$CFLAGS $CPPFLAGS"
  fi
  exec cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNATAL_TESTS=OFF -DNATAL_BENCH=OFF
fi

out=${3:?usage: dist.sh deb|tarballs BUILD OUT}
mkdir -p "$out"
out=$(cd "$out" && pwd)
build=$(cd "$build" && pwd)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[[ -n $version ]] || { echo "dist.sh: no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-dist.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A checkout of its own (not a tarball unpacked inside another checkout).
checkout=0
[[ $(git -C "$top" rev-parse --show-toplevel 2> /dev/null) == "$top" ]] && checkout=1
# One time for every file of a tarball (the last commit's, else the newest
# file's), so two runs on the same tree give the same bytes.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  if ((checkout)); then
    SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct)
  else
    SOURCE_DATE_EPOCH=$(find "$top" \( -path "$top/build*" -o -path "$top/dist" \) -prune -o -type f \
      -printf '%T@\n' | sort -n | tail -1 | cut -d. -f1)
  fi
fi
export SOURCE_DATE_EPOCH
tarball() {  # tarball OUTPUT DIRECTORY NAME-LIST TOP: the listed names of DIRECTORY, under TOP/
  LC_ALL=C sort -z -o "$3" "$3"
  tar -C "$2" --no-recursion --transform "s|^\./|$4/|S" --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner --mode=u+w,go-w --null -T "$3" -cf - |
    gzip -9n > "$1"
}

case $mode in
  deb)
    cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" > "$work/cpack.log" ||
      { cat "$work/cpack.log" >&2; exit 1; }
    for deb in "$work"/cpack/*.deb; do
      mv "$deb" "$out/"
      echo "dist.sh: $out/${deb##*/}"
    done
    ;;
  tarballs)
    source_name=natal-$version
    # The files git tracks, where this is a checkout; else every file but
    # the build trees and the packages.
    if ((checkout)); then
      git -C "$top" ls-files -z | while IFS= read -r -d '' f; do
        [[ -e $top/$f || -L $top/$f ]] && printf './%s\0' "$f"
      done > "$work/source.list"
    else
      (cd "$top" && find . -mindepth 1 \( -path ./.git -o -path './build*' -o -path ./dist \) -prune \
        -o ! -type d -print0) > "$work/source.list"
    fi
    tarball "$out/$source_name.tar.gz" "$top" "$work/source.list" "$source_name"
    echo "dist.sh: $out/$source_name.tar.gz"

    binary_name=natal-$version-linux-$(uname -m)
    DESTDIR="$work/stage" cmake --install "$build" --prefix /usr/local --strip > "$work/install.log" ||
      { cat "$work/install.log" >&2; exit 1; }
    (cd "$work/stage/usr/local" && find . -mindepth 1 -print0) > "$work/binary.list"
    tarball "$out/$binary_name.tar.gz" "$work/stage/usr/local" "$work/binary.list" "$binary_name"
    echo "dist.sh: $out/$binary_name.tar.gz"
    ;;
  *)
    echo "dist.sh: no mode $mode (configure, deb or tarballs)" >&2
    exit 2
    ;;
esac

(cd "$out" && sha256sum -- $(ls natal-"$version".tar.gz natal-"$version"-linux-*.tar.gz \
  natal_"$version"-*.deb 2> /dev/null) > SHA256SUMS)
echo "dist.sh: $out/SHA256SUMS"
