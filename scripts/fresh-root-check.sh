#!/usr/bin/env bash
# Tries the set-up the way a brand-new machine meets it: a Debian 12 root made
# with debootstrap and nothing else, the repository's committed tree (HEAD)
# copied into it, and the README's two commands run inside as root with
# chroot. Every run starts from a fresh copy of a pristine root.
#
#   scripts/fresh-root-check.sh [COMMAND...]
#
# COMMAND defaults to the README's "scripts/demo.sh" and "scripts/test-all.sh",
# run in that order from the repository root; the first failure stops the run.
# Needs root (debootstrap, chroot, mounts); installs debootstrap if missing.
#
# Environment:
#   FRESH_ROOT_CACHE  where the pristine root's tarball is kept between runs
#                     (default /var/cache/vornaltcore-fresh-root); delete it to
#                     start from a newly bootstrapped root
#   FRESH_ROOT_WORK   where the run's root and logs go (default a new folder
#                     under /var/tmp); the root is deleted after the run unless
#                     FRESH_ROOT_KEEP=1
#   FRESH_ROOT_MIRROR Debian mirror (default http://deb.debian.org/debian)
#   FRESH_ROOT_CA     certificates (PEM) the network's HTTPS needs beyond the
#                     usual ones, as behind an intercepting proxy (default the
#                     host's NODE_EXTRA_CA_CERTS, if set); given to npm inside
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${FRESH_ROOT_CACHE:-/var/cache/vornaltcore-fresh-root}
mirror=${FRESH_ROOT_MIRROR:-http://deb.debian.org/debian}
suite=bookworm
if [ $# -gt 0 ]; then
  commands=("$@")
else
  commands=(scripts/demo.sh scripts/test-all.sh)
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root-check: run as root (debootstrap, chroot and mounts need it)" >&2
  exit 2
fi

mkdir -p "$cache"
work=${FRESH_ROOT_WORK:-$(mktemp -d /var/tmp/vornaltcore-fresh-root.XXXXXX)}
mkdir -p "$work"
root=$work/root
summary=$work/summary.txt
: >"$summary"

note() { printf '%s\n' "$*" | tee -a "$summary"; }

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  if [ "${FRESH_ROOT_KEEP:-0}" != 1 ] && [ -d "$root" ]; then
    # Only after every mount is gone: the bind mounts lead to the host's /dev.
    if ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
  fi
}
trap cleanup EXIT

# 1. The pristine root, bootstrapped once and kept as a tarball.
tarball=$cache/debian-$suite-amd64.tar.gz
if [ ! -f "$tarball" ]; then
  if ! command -v debootstrap >/dev/null 2>&1; then
    { DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
    } >"$work/debootstrap-install.log" 2>&1 || { cat "$work/debootstrap-install.log" >&2; exit 1; }
  fi
  staging=$cache/staging
  rm -rf "$staging"
  start=$SECONDS
  debootstrap --arch=amd64 "$suite" "$staging" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
  tar -C "$staging" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$staging"
  note "debootstrap $suite: $((SECONDS - start)) s"
fi

# 2. A fresh copy of it, with the host's name resolution (the network is not
#    something the project installs) and no daemons started by package scripts.
rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xzf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
network_env=()
ca=${FRESH_ROOT_CA:-${NODE_EXTRA_CA_CERTS:-}}
if [ -n "$ca" ]; then
  cp "$ca" "$root/etc/network-ca.pem"
  network_env+=(NODE_EXTRA_CA_CERTS=/etc/network-ca.pem)
fi

# 3. The committed tree of the repository, as a clone would give it.
mkdir -p "$root/root/vornaltcore"
git -C "$repo" archive --format=tar HEAD | tar -C "$root/root/vornaltcore" -x
note "tree: $(git -C "$repo" rev-parse --short HEAD) ($(git -C "$repo" log -1 --format=%s | cut -c1-70))"

mount_into() {  # mount_into TYPE-OR-bind SOURCE TARGET
  mkdir -p "$root$3"
  if [ "$1" = bind ]; then
    mount --bind "$2" "$root$3"
  else
    mount -t "$1" "$2" "$root$3"
  fi
  mounted+=("$root$3")
}
mount_into proc proc /proc
mount_into sysfs sysfs /sys
mount_into bind /dev /dev
mount_into bind /dev/pts /dev/pts
mount_into tmpfs tmpfs /dev/shm

# 4. The commands, each timed, each with its own log.
status=0
for cmd in "${commands[@]}"; do
  log=$work/$(basename "${cmd%% *}" .sh).log
  start=$SECONDS
  if chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 "${network_env[@]}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      /bin/bash -c "cd /root/vornaltcore && $cmd" >"$log" 2>&1; then
    note "$cmd: passed in $((SECONDS - start)) s (log $log)"
  else
    status=$?
    note "$cmd: FAILED (exit $status) after $((SECONDS - start)) s (log $log)"
    tail -n 30 "$log" >&2
    break
  fi
done
note "summary: $summary"
exit "$status"
