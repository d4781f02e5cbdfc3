#!/usr/bin/env bash
# Fetches and unpacks Debian source packages (upstream tarball plus Debian's
# patches) into a directory, without touching the machine's apt sources: a
# private apt configuration lists the deb-src entries of the running release.
# When the newest version of a package cannot be downloaded (a security
# update missing on the mirror), the next one down is taken and a warning
# says so.
#
# Usage: scripts/device/fetch-sources.sh DIR PACKAGE...
# Prints, for each package, "PACKAGE VERSION PATH" on standard output.
set -euo pipefail
dir=$1; shift
mkdir -p "$dir/apt/lists/partial" "$dir/apt/archives"
dir=$(cd "$dir" && pwd)

. /etc/os-release
suite=${VERSION_CODENAME:?no release codename in /etc/os-release}
sources=$dir/apt/sources.list
cat > "$sources.new" <<LIST
deb-src http://deb.debian.org/debian $suite main
deb-src http://deb.debian.org/debian $suite-updates main
deb-src http://deb.debian.org/debian-security $suite-security main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$sources" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt")
# The lists are refreshed once a day at most.
if ! cmp -s "$sources.new" "$sources" ||
   [ -z "$(find "$dir/apt/lists" -maxdepth 1 -name '*Sources' -mtime -1 -print -quit)" ]; then
  mv "$sources.new" "$sources"
  apt-get "${apt_opts[@]}" update -qq >&2
else
  rm -f "$sources.new"
fi

for pkg in "$@"; do
  versions=$(apt-cache "${apt_opts[@]}" showsrc "$pkg" | awk '/^Version:/ {print $2}' |
             sort -u | sort -rV)
  [ -n "$versions" ] || { echo "no source package $pkg" >&2; exit 1; }
  newest=$(head -1 <<<"$versions")
  found=
  for v in $versions; do
    target=$dir/$pkg-$v
    if [ -f "$target/.unpacked" ]; then found=$v; break; fi
    work=$dir/download-$pkg
    rm -rf "$work" && mkdir -p "$work"
    if (cd "$work" && apt-get "${apt_opts[@]}" source --download-only "$pkg=$v" >/dev/null 2>&1); then
      rm -rf "$target"
      dpkg-source --no-check -x "$work/${pkg}_${v#*:}.dsc" "$target" >/dev/null
      touch "$target/.unpacked"
      rm -rf "$work"
      found=$v; break
    fi
    rm -rf "$work"
  done
  [ -n "$found" ] || { echo "no version of $pkg could be downloaded" >&2; exit 1; }
  if [ "$found" != "$newest" ]; then
    echo "warning: $pkg $newest is not downloadable here; using $found" >&2
  fi
  echo "$pkg $found $dir/$pkg-$found"
done
