#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, and nothing when all is there.
# Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake make g++ libgtest-dev libssl-dev python3
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 wine32:i386
  xvfb xauth locales fonts-ipafont-gothic
  python3-pefile osslsigncode openssl pev
  softhsm2 opensc libengine-pkcs11-openssl libarchive-tools unzip
  clang-14 libclang-rt-14-dev
  clang-format python3-pycodestyle python3-pyflakes
  python3-fusepy fuse3
  gcc-multilib libssl-dev:i386
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  # 32-bit Wine lives in the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  # apt's own chatter goes to a log; the screen gets it only when something fails.
  log=$(cd "$(dirname "$0")/.." && pwd)/build/logs/install-deps.log
  mkdir -p "$(dirname "$log")"
  if ! { as_root apt-get update -qq &&
         as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
           "${missing[@]}"; } >"$log" 2>&1; then
    echo "installing failed; the last lines of $log:"
    tail -n 40 "$log"
    exit 1
  fi
fi

# The data a signing service signs (osslsigncode extract-data) came with osslsigncode 2.8;
# Debian 12 has 2.5, and 2.9 in its backports, which this adds as a source when needed.
installed=$(dpkg-query -W -f='${Version}' osslsigncode 2>/dev/null || true)
if ! dpkg --compare-versions "$installed" ge 2.8; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "installing: osslsigncode from $codename-backports (${installed:-none} is older than 2.8)"
  log=$(cd "$(dirname "$0")/.." && pwd)/build/logs/install-deps.log
  mkdir -p "$(dirname "$log")"
  sources=/etc/apt/sources.list.d/debian-backports.sources
  if ! { { [ -f "$sources" ] || printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' \
             "Suites: $codename-backports" 'Components: main' \
             'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' | as_root tee "$sources"; } &&
         as_root apt-get update -qq &&
         as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
           -t "$codename-backports" osslsigncode; } >"$log" 2>&1; then
    echo "installing osslsigncode failed; the last lines of $log:"
    tail -n 40 "$log"
    exit 1
  fi
fi

# The end-to-end tests run under a Japanese locale so that Wine's ANSI code page is 932.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "generating the ja_JP.UTF-8 locale"
  as_root sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi
