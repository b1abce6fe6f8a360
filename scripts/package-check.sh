#!/usr/bin/env bash
# Makes the Debian package from build-package/ (scripts/install-check.sh builds it), checks it
# with lintian, installs it on this machine, uses it as a user without privileges, removes it
# and checks that no class stays registered. Changes the machine: run as root on a CI machine.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-check.sh installs a package: run it as root" >&2; exit 2; }
user=pendrel-ci

unset PENDREL_REGISTRY_DIR  # the machine's own hive throughout

rm -f build-package/pendrel02_*.deb
if ! (cd build-package && cpack -G DEB) >build-package/cpack.log 2>&1; then
  cat build-package/cpack.log
  exit 1
fi
grep "generated" build-package/cpack.log
deb=$(ls build-package/pendrel02_*.deb)

echo "== the libraries opened on first use are dependencies"
# No DT_NEEDED entry names them, so the package must: each owning package in Depends.
depends=$(dpkg-deb -f "$deb" Depends)
for soname in 'libcurl\.so\.4 ' 'libgio-2\.0\.so\.0 ' 'libicuuc\.so\.[0-9]+ ' 'libicui18n\.so\.[0-9]+ '; do
  path=$(ldconfig -p | grep -E "^\s$soname.*x86-64" | head -1 | sed 's/.*=> //')
  package=$(dpkg-query -S "$(readlink -f "$path")" | cut -d: -f1)
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || { echo "Depends lacks $package ($path): $depends" >&2; exit 1; }
  echo "$path: $package"
done

echo "== lintian $deb"
# Errors fail the check; the warnings that remain are listed in docs/decisions.md.
lintian --fail-on error "$deb"

echo "== apt-get install"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >/dev/null
trap 'apt-get remove -y -qq pendrel02 >/dev/null 2>&1 || true' EXIT

echo "== as $user: the README's Python example, pendrel call, the example host"
id "$user" >/dev/null 2>&1 || useradd --create-home "$user"
home=$(getent passwd "$user" | cut -d: -f6)
rm -rf "$home/.config/pendrel"  # only the machine-wide registration may answer
work=$(mktemp -d)
awk '/^## Python scripts/ { section = 1 } section && /^```python/ { code = 1; next }
     code && /^```/ { exit } code' README.md >"$work/example.py"
cmake -S examples/host -B "$work/host" -G Ninja >/dev/null && cmake --build "$work/host" >/dev/null
chmod -R a+rX "$work"
as_user() { runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
got=$(as_user /usr/bin/python3 "$work/example.py")
echo "python3 example.py: $got"
[ "$got" = 14.137166941154069 ] || { echo "the README's Python example printed '$got'" >&2; exit 1; }
as_user pendrel call OruPendrel.Hash Hash abc
as_user "$work/host/pendrel_host"
rm -rf "$work"

echo "== apt-get remove"
apt-get remove -y -qq pendrel02 >/dev/null
trap - EXIT
# The hive outlives the package until it is purged; read it with the tool of the scratch tree.
left=$(build-package/scratch/bin/pendrel reg query 'HKLM/Software/Classes' /s |
  grep -i -E 'CLSID\\\{|TypeLib\\\{|Interface\\\{|OruPendrel\.|PendrelDesktop\.' || true)
if [ -n "$left" ]; then
  echo "still registered after removal:" >&2
  echo "$left" >&2
  exit 1
fi
echo "removal left no class registered"
apt-get purge -y -qq pendrel02 >/dev/null
[ ! -e /var/lib/pendrel ] || { echo "purging left /var/lib/pendrel" >&2; exit 1; }
echo "purging removed the machine hive"
