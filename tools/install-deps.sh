#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demos need, when
# missing; says which it installs. Run by every `make` target that builds,
# before CMake.
set -euo pipefail
packages=(cmake ninja-build g++ clang clang-format libgtest-dev libgmock-dev libbenchmark-dev
          tmux python3 telnet libtelnet-dev pkgconf libfaketime strace time systemd
          libpng-dev ansilove chromium util-linux dpkg-dev file lintian
          systemd-container)
if ! command -v dpkg-query > /dev/null || ! command -v apt-get > /dev/null; then
  # Not a Debian system: CMake says what it cannot find.
  echo "install-deps.sh: no dpkg or apt-get here; install these yourself if missing: ${packages[*]}" >&2
  exit 0
fi
# One query for all, since every make target runs this: a quiet no-op
# when nothing is missing. A package dpkg does not know is missing too.
declare -A installed=()
while read -r name state; do
  [[ $state == "install ok installed" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2> /dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
((${#missing[@]})) || exit 0
echo "install-deps.sh: installing the missing packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    echo "install-deps.sh: not root and no sudo; as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
  echo "install-deps.sh: not root, so through sudo"
fi
# env, since sudo does not pass the caller's environment on.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps.sh: installed ${missing[*]}"
