#!/usr/bin/env bash
# The installed natal-host.service run by a real systemd, sandbox and all:
# a container (systemd-nspawn, its own network) boots systemd on this
# system's /usr with a small /etc of its own, the unit as
# `cmake --install --prefix /opt/natal` wrote it, the service user and the
# sample board in /srv/natal. The service starts; a new caller over telnet
# is served through each drop (QuickBBS files and DOOR32.SYS), enrolled and
# logged; 250 callers at once are all served; a stop during a call ends the
# door as a hang-up and the service cleanly. Skipped (77) without systemd-nspawn and nsenter, when not root,
# or when this machine cannot boot a container.
#   service_boot_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1
build=$2
for tool in systemd-nspawn nsenter python3; do
  command -v "$tool" > /dev/null || { echo "no $tool here: not checked"; exit 77; }
done
[[ $(id -u) == 0 ]] || { echo "not root: no container: not checked"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-boot.XXXXXX")
container=
cleanup() {
  if [[ -n $container ]] && kill -0 "$container" 2> /dev/null; then
    kill -KILL "$container" 2> /dev/null
    wait "$container" 2> /dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/natal > "$work/install.log" 2>&1; then
  cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1
fi

# The container's root: this system's /usr (bound read-only at the boot),
# a few files of /etc, the unit, the user and the board.
root=$work/root
mkdir -p "$root"/{dev,proc,sys,run,tmp,var,opt/natal,srv,root,usr} "$root/etc/systemd/system"
for link in bin lib lib64 sbin; do
  [[ -L /$link ]] && ln -s "$(readlink "/$link")" "$root/$link"
done
for file in passwd group nsswitch.conf ld.so.cache ld.so.conf hosts; do
  [[ -e /etc/$file ]] && cp -a "/etc/$file" "$root/etc/"
done
[[ -d /etc/ld.so.conf.d ]] && cp -a /etc/ld.so.conf.d "$root/etc/"
cp /usr/lib/os-release "$root/etc/os-release"
: > "$root/etc/machine-id"
uid=64123
while getent passwd "$uid" > /dev/null || getent group "$uid" > /dev/null; do uid=$((uid + 1)); done
echo "natal:x:$uid:$uid:natal-host:/srv/natal:/usr/sbin/nologin" >> "$root/etc/passwd"
echo "natal:x:$uid:" >> "$root/etc/group"
cp "$work/stage/opt/natal/lib/systemd/system/natal-host.service" "$root/etc/systemd/system/"
# Only the address changes: callers come from inside the container.
mkdir -p "$root/etc/systemd/system/natal-host.service.d"
sed -n 's|^ExecStart=\(.*\) --listen [^ ]* \(.*\)$|[Service]\nExecStart=\nExecStart=\1 --listen 127.0.0.1:2323 \2|p' \
  "$root/etc/systemd/system/natal-host.service" > "$root/etc/systemd/system/natal-host.service.d/address.conf"
grep -q -- '--board /srv/natal' "$root/etc/systemd/system/natal-host.service.d/address.conf" ||
  { echo "FAIL: the unit's ExecStart is not --listen ADDRESS --board /srv/natal"; exit 1; }
# A sanitizer build's leak check stops the program's threads with ptrace at
# its end, which the sandbox refuses, as it should: only that check is off.
if grep -q '^NATAL_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" 2> /dev/null; then
  echo "Environment=ASAN_OPTIONS=detect_leaks=0" >> "$root/etc/systemd/system/natal-host.service.d/address.conf"
fi
cp -r "$source/samples/board" "$root/srv/natal"
chown -R "$uid:$uid" "$root/srv/natal"

systemd-nspawn -D "$root" --register=no --keep-unit --private-network --console=passive --boot \
  --bind-ro=/usr --bind-ro="$work/stage/opt/natal:/opt/natal" < /dev/null > "$work/boot.log" 2>&1 &
container=$!
# The container's systemd is the one child of systemd-nspawn.
init=
for _ in $(seq 100); do
  init=$(pgrep -P "$container" -x systemd | head -1)
  [[ -n $init ]] && break
  kill -0 "$container" 2> /dev/null || break
  sleep 0.1
done
inside() { nsenter -t "$init" -a "$@"; }
state=
[[ -n $init ]] && state=$(timeout 60 nsenter -t "$init" -a systemctl is-system-running --wait 2>&1)
if [[ $state != running && $state != degraded ]]; then
  echo "this machine boots no container (${state:-no systemd in it}): not checked"
  tail -5 "$work/boot.log"
  exit 77
fi

caller() {  # caller FIRST-NAME: a new caller who gives a birth date; prints the host's last words
  nsenter -t "$init" -n python3 - "$1" << 'EOF'
import socket, sys, time
# A host just restarted may not be listening yet.
for attempt in range(50):
    try:
        sock = socket.create_connection(("127.0.0.1", 2323), timeout=30)
        break
    except ConnectionRefusedError:
        time.sleep(0.1)
else:
    print("natal-host never listened")
    sys.exit(1)
steps = [(b"first name? ", sys.argv[1].encode() + b"\r"), (b"last name? ", b"Tester\r"),
         (b"calling from? ", b"Here\r"), (b"(Y/n)? ", b"n"), (b")? ", b"U"), (b"Birth Date ? [", b"Y"),
         (b"DD/MM/YY] : [", b"010280"), (b"correctly ? [Yes/No] : ", b"Y")]
seen = b""
for wait, answer in steps:
    while wait not in seen:
        data = sock.recv(4096)
        if not data:
            print("the call ended before", wait, seen[-300:])
            sys.exit(1)
        seen += data
    seen = seen[seen.index(wait) + len(wait):]
    sock.sendall(answer)
while data := sock.recv(4096):
    seen += data
print(seen.decode("utf-8", "replace").strip().splitlines()[-1])
EOF
}

for drop in quickbbs door32; do
  if [[ $drop == door32 ]]; then
    sed -i 's|--board /srv/natal$|--board /srv/natal --drop door32|' \
      "$root/etc/systemd/system/natal-host.service.d/address.conf"
    inside systemctl daemon-reload
  fi
  inside systemctl restart natal-host || fail "$drop: the service does not start"
  for _ in $(seq 50); do
    inside journalctl -u natal-host -b --no-pager -q | grep -q 'listening on 127.0.0.1:2323' && break
    sleep 0.1
  done
  name=${drop^}
  said=$(caller "$name" 2>&1)
  [[ $said == "Back at the host. Goodbye, $name Tester!" ]] || fail "$drop: the call ended with: $said"
  journal=$(inside journalctl -u natal-host -b --no-pager -q)
  grep -q "$name Tester: Natal-K ended with exit code 0" <<< "$journal" ||
    fail "$drop: the door did not end with 0: $(tail -5 <<< "$journal")"
  log=$root/srv/natal/qbbs/SYSTEM.LOG
  [[ $drop == door32 ]] && log=$root/srv/natal/door/Natal-K.Log
  grep -q "$name Tester login Wickwell" "$log" || fail "$drop: no login line in ${log#"$root"}"
done

# Every node at once, within the unit's limits (LimitNOFILE, the tasks
# systemd allows a service): 250 callers from one address, each served to
# the goodbye.
sed -i 's|--board /srv/natal --drop door32$|--board /srv/natal --per-address 250|' \
  "$root/etc/systemd/system/natal-host.service.d/address.conf"
inside systemctl daemon-reload
inside systemctl restart natal-host || fail "the service does not start again"
for _ in $(seq 50); do
  inside journalctl -u natal-host -b --no-pager -q | tail -1 | grep -q 'listening on 127.0.0.1:2323' && break
  sleep 0.1
done
served=$(nsenter -t "$init" -n python3 - << 'EOF'
import socket, threading, time
CALLERS = 250
served = []
def connect():
    for attempt in range(50):  # a host just restarted may not be listening yet
        try:
            return socket.create_connection(("127.0.0.1", 2323), timeout=60)
        except ConnectionRefusedError:
            time.sleep(0.1)
    raise OSError("natal-host never listened")
def call(n):
    try:
        sock = connect()
        seen = b""
        for wait, answer in [(b"first name? ", b"John\r"), (b"last name? ", b"Doe\r"),
                             (b"calling from? ", b"Node %d\r" % n), (b"(Y/n)? ", b"n"), (b")? ", b"C")]:
            while wait not in seen:
                data = sock.recv(4096)
                if not data:
                    return
                seen += data
            seen = seen[seen.index(wait) + len(wait):]
            sock.sendall(answer)
        while data := sock.recv(4096):
            seen += data
        if b"Goodbye, John Doe!" in seen:
            served.append(n)
    except OSError:
        pass
threads = [threading.Thread(target=call, args=(n,)) for n in range(CALLERS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(len(served))
EOF
)
[[ $served == 250 ]] || fail "of 250 callers at once, $served were served to the goodbye"
ended=$(inside journalctl -u natal-host -b --no-pager -q | grep -c 'John Doe: Natal-K ended with exit code 0')
((ended == 250)) ||
  fail "of 250 doors, $ended ended with 0: $(inside journalctl -u natal-host -b --no-pager -q | grep -v 'code 0' | tail -3)"

# A stop in the middle of a call: the door ends as a hung-up call, the host
# stops by itself (no SIGKILL), and systemd calls it a clean stop.
caller Stopped > /dev/null 2>&1 &
talker=$!
for _ in $(seq 100); do
  inside journalctl -u natal-host -b --no-pager -q | grep -q 'Stopped Tester: door started' && break
  sleep 0.1
done
inside systemctl stop natal-host
wait "$talker"
journal=$(inside journalctl -u natal-host -b --no-pager -q)
grep -q "Stopped Tester: Natal-K ended with exit code 1" <<< "$journal" ||
  fail "the stop did not end the door as a hang-up: $(tail -5 <<< "$journal")"
grep -q "natal-host: stopped" <<< "$journal" || fail "natal-host did not stop by itself: $(tail -5 <<< "$journal")"
result=$(inside systemctl show natal-host -p Result --value)
[[ $result == success ]] || fail "systemd calls the stop $result"

inside systemctl poweroff 2> /dev/null
for _ in $(seq 100); do
  kill -0 "$container" 2> /dev/null || break
  sleep 0.1
done
((failures == 0)) || exit 1
echo "ok: the sandboxed unit served both drops under systemd and stopped cleanly"
