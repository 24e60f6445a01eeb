#!/usr/bin/env bash
# Real broadcast between two machines: two network namespaces joined by a veth
# pair, a host in one and a searching client in the other (net_probe). The
# client finds the host through 255.255.255.255 alone, joins and gets a
# reliable echo. Needs root; otherwise skipped (exit 77) with one line why.
#   netns_broadcast.sh <path to net_probe>
set -u
probe=$1

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: network namespaces need root (running as $(id -un))"
  exit 77
fi
if ! command -v ip >/dev/null; then
  echo "SKIP: no ip command (iproute2)"
  exit 77
fi

tag=rk$$
nsh=${tag}h
nsc=${tag}c
. "$(dirname "$0")/../support/e2e.sh"
e2e_init "net broadcast"
e2e_on_cleanup() {
  ip netns del "$nsh" 2>/dev/null
  ip netns del "$nsc" 2>/dev/null # the veth pair goes with its namespaces
  return 0
}

if ! ip netns add "$nsh" 2>/dev/null; then
  echo "SKIP: cannot make network namespaces here"
  exit 77
fi
# Entering one (ip -n, ip netns exec) remounts / as a slave, which a chroot
# whose / is no mount point refuses: a machine that cannot, skips.
if ! ip -n "$nsh" link set lo up 2>/dev/null; then
  echo "SKIP: cannot enter network namespaces here (a chroot?)"
  exit 77
fi
set -e
ip netns add "$nsc"
ip link add "${tag}a" type veth peer name "${tag}b"
ip link set "${tag}a" netns "$nsh"
ip link set "${tag}b" netns "$nsc"
ip -n "$nsh" addr add 10.231.7.1/24 dev "${tag}a"
ip -n "$nsc" addr add 10.231.7.2/24 dev "${tag}b"
for ns in "$nsh" "$nsc"; do
  ip -n "$ns" link set lo up
done
ip -n "$nsh" link set "${tag}a" up
ip -n "$nsc" link set "${tag}b" up
# A LAN machine has a default route; the limited broadcast needs one.
ip -n "$nsc" route add default via 10.231.7.1
set +e

port=23117
env -u DISPLAY -u WAYLAND_DISPLAY ip netns exec "$nsh" "$probe" host $port >"$work/host.log" 2>&1 &
host_pid=$!
e2e_track "$host_pid"
hosting() { grep -q "^hosting" "$work/host.log" || ended "$host_pid"; }
wait_until 5 hosting || echo "the host did not say it was hosting within 5 s"

env -u DISPLAY -u WAYLAND_DISPLAY ip netns exec "$nsc" "$probe" find $port >"$work/find.log" 2>&1
find_rc=$?
wait "$host_pid"
host_rc=$?

echo "--- host (10.231.7.1)"; cat "$work/host.log"
echo "--- client (10.231.7.2)"; cat "$work/find.log"
fail=0
[ $find_rc -eq 0 ] || { echo "FAIL: the client ended with $find_rc"; fail=1; }
[ $host_rc -eq 0 ] || { echo "FAIL: the host ended with $host_rc"; fail=1; }
grep -q "^found 10.231.7.1:$port \"RKT2 probe\"" "$work/find.log" || { echo "FAIL: the host was not found by broadcast"; fail=1; }
grep -q "^query from 10.231.7.2:" "$work/host.log" || { echo "FAIL: the host saw no query from the other namespace"; fail=1; }
[ $fail -eq 0 ] && echo "OK: found, joined and echoed across the veth pair"
exit $fail
