#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are not installed yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# The packages the tests download but never install (the "# fetched:" lines) need the package
# lists, which a freshly made machine may lack although everything else is in place.
mapfile -t fetched < <(sed -n -E 's/^#\s*fetched:\s*(\S+).*/\1/p' "$here/packages.txt")
for pkg in "${fetched[@]}"; do
  if ! apt-cache show "$pkg" >/dev/null 2>&1; then
    echo "Reading the package lists for the packages the tests download: ${fetched[*]}"
    $sudo apt-get update -qq
    break
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing Debian packages: ${missing[*]}"
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
