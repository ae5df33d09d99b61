#!/usr/bin/env bash
# `make deb`'s package, made by tools/dist.sh from the built tree: what it
# holds, that dpkg installs it into an empty root (which knows only the
# packages it depends on, taken from this system), that the installed
# programs run, that removing and purging it leaves nothing behind, and that
# lintian finds no error in it.
# Skipped (77) without dpkg-deb and dpkg-shlibdeps, or when not root (dpkg
# gives the files to root).
#   deb_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1
build=$2
for tool in cpack dpkg dpkg-deb dpkg-query dpkg-shlibdeps; do
  command -v "$tool" > /dev/null || { echo "no $tool here: not checked"; exit 77; }
done
[[ $(id -u) == 0 ]] || { echo "not root: dpkg cannot install as root owns: not checked"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$source/tools/dist.sh" deb "$build" "$work/out" > "$work/dist.log" 2>&1; then
  cat "$work/dist.log"; echo "FAIL: tools/dist.sh deb failed"; exit 1
fi
debs=("$work"/out/natal_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || { echo "FAIL: not one .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}

# The control fields: the door's version, and the libraries found for it.
version=$("$build/Natal-K" --version | sed -n 's/^Natal-K //p')
[[ $(dpkg-deb -f "$deb" Package) == natal ]] || fail "Package is not natal"
[[ $(dpkg-deb -f "$deb" Version) == "$version-1" ]] ||
  fail "Version $(dpkg-deb -f "$deb" Version) is not the door's $version-1"
[[ ${deb##*/} == "natal_${version}-1_$(dpkg --print-architecture).deb" ]] || fail "file name ${deb##*/}"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libtelnet2; do
  grep -q "\b$library\b" <<< "$depends" || fail "Depends names no $library: $depends"
done

# The files: the programs, the pages, the units, the sample board and the
# Synchronet installer's file; all root's, none writable but by root, and
# nothing outside /usr.
listing=$(dpkg-deb -c "$deb")
names=$(awk '{print $6}' <<< "$listing")
doc=./usr/share/doc/natal
for name in ./usr/bin/Natal-K ./usr/bin/Natal-E ./usr/bin/natal-host \
  ./usr/share/man/man1/Natal-K.1.gz ./usr/share/man/man1/Natal-E.1.gz ./usr/share/man/man1/natal-host.1.gz \
  ./usr/lib/systemd/system/natal-host.service ./usr/lib/systemd/system/natal-bulletin.service \
  ./usr/lib/systemd/system/natal-bulletin.timer $doc/copyright $doc/changelog.Debian.gz $doc/README.md \
  $doc/examples/board/door/Natal-K.Cfg $doc/examples/board/door/Natal-K.Dat \
  $doc/examples/board/qbbs/USERS.BBS $doc/examples/board/qbbs/SYSTEM.LOG \
  $doc/examples/synchronet/install-xtrn.ini; do
  grep -qx -- "$name" <<< "$names" || fail "the package has no $name"
done
outside=$(grep -v -e '^\./$' -e '^\./usr/' <<< "$names")
[[ -z $outside ]] || fail "files outside /usr: $outside"
not_root=$(awk '$2 != "root/root"' <<< "$listing")
[[ -z $not_root ]] || fail "files not root's: $not_root"
writable=$(awk 'substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"' <<< "$listing")
[[ -z $writable ]] || fail "files others may write: $writable"
unit=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/lib/systemd/system/natal-host.service)
grep -q '^ExecStart=/usr/bin/natal-host ' <<< "$unit" || fail "the unit's ExecStart: $(grep ExecStart= <<< "$unit")"
unit=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/lib/systemd/system/natal-bulletin.service)
grep -q '^ExecStart=/usr/bin/Natal-K ' <<< "$unit" || fail "the bulletin's ExecStart: $(grep ExecStart= <<< "$unit")"

# A throwaway root whose dpkg knows the dependencies as this system has them.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: > "$admin/status"
: > "$admin/available"
for package in $(tr ',' '\n' <<< "$depends" | sed 's/(.*)//; s/|.*//'); do
  dpkg-query -s "$package" >> "$admin/status" 2> /dev/null || { fail "$package is not installed here"; continue; }
  echo >> "$admin/status"
  : > "$admin/info/$(dpkg-query -W -f='${binary:Package}' "$package").list"
done
dpkg_root() { dpkg --root="$root" --log=/dev/null "$@"; }
if ! out=$(dpkg_root -i "$deb" 2>&1); then
  fail "dpkg -i: $out"
fi
[[ $(dpkg-query --root="$root" -W -f='${Status}' natal 2> /dev/null) == "install ok installed" ]] ||
  fail "natal is not installed: $(dpkg-query --root="$root" -W -f='${Status}' natal 2>&1)"
for program in Natal-K Natal-E natal-host; do
  [[ -x $root/usr/bin/$program ]] || { fail "dpkg installed no /usr/bin/$program"; continue; }
  # The programs are stripped, but run as the built ones do.
  [[ $("$root/usr/bin/$program" --version) == $("$build/$program" --version) ]] ||
    fail "the installed $program --version says $("$root/usr/bin/$program" --version 2>&1)"
done
if command -v man > /dev/null; then
  for page in Natal-K Natal-E natal-host; do
    warnings=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 > /dev/null)
    [[ -z $warnings ]] || fail "man -l $page.1.gz warns: $warnings"
  done
fi
if ! out=$(dpkg_root -r natal 2>&1); then
  fail "dpkg -r: $out"
fi
[[ -e $root/usr/bin/Natal-K ]] && fail "dpkg -r left /usr/bin/Natal-K"
if ! out=$(dpkg_root -P natal 2>&1); then
  fail "dpkg -P: $out"
fi
dpkg-query --root="$root" -W natal > /dev/null 2>&1 && fail "dpkg still knows natal after the purge"
left=$(cd "$root" && find . -mindepth 1 -path ./var -prune -o -print)
[[ -z $left ]] || fail "removing the package left: $left"
left=$(cd "$admin/info" && ls natal.* 2> /dev/null)
[[ -z $left ]] || fail "purging the package left dpkg's files: $left"

if command -v lintian > /dev/null; then
  # lintian warns when run as root; only its findings count.
  out=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges')
  grep '^E: ' <<< "$out" && fail "lintian finds errors"
  echo "lintian: ${out:-no findings}"
else
  echo "lintian is not installed: not checked"
  ((failures == 0)) && exit 77
fi

((failures == 0)) || exit 1
echo "ok: ${deb##*/} installs into an empty root and leaves it empty"
