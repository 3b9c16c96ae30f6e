#!/bin/bash
# hostctl_test.sh HOSTSIM HOSTCTL PROBE
#
# Process test of the simulated host: starts a real orlith-hostsim on a
# socket in a temporary folder, drives every orlith-hostctl command and
# checks each reply, plays the guest with hostcall-probe (host calls through
# the simulator back end) to see the commands take effect, checks the
# daemon's and the client's argument errors, and stops the daemon with
# SIGTERM, which must end it with status 0 and remove both sockets.
#
# Only the daemons started here are signalled, by their pids. Every wait is
# bounded.

set -u

HOSTSIM=$1
HOSTCTL=$2
PROBE=$3

dir=$(mktemp -d /tmp/orlith-hostctl-test.XXXXXX) || exit 1
sock=$dir/host
pid=
failures=0

cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# wait_for COMMAND...: retries COMMAND every 50 ms for at most 10 s.
wait_for() {
    local i
    for ((i = 0; i < 200; i++)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# ok EXPECTED COMMAND...: the command succeeds and prints EXPECTED.
ok() {
    local want=$1 out rc
    shift
    out=$("$HOSTCTL" "$sock" "$@" 2>"$dir/err")
    rc=$?
    if [ $rc -ne 0 ] || [ "$out" != "$want" ]; then
        fail "hostctl $*: status $rc, printed '$out' (want '$want'), stderr '$(cat "$dir/err")'"
    fi
}

# refused EXPECTED_STDERR COMMAND...: status 1, nothing on standard output.
refused() {
    local want=$1 out rc
    shift
    out=$("$HOSTCTL" "$sock" "$@" 2>"$dir/err")
    rc=$?
    if [ $rc -ne 1 ] || [ -n "$out" ] || [ "$(cat "$dir/err")" != "$want" ]; then
        fail "hostctl $*: status $rc, printed '$out', stderr '$(cat "$dir/err")' (want '$want')"
    fi
}

# guest EXPECTED CALL...: the probe's last line of registers is EXPECTED.
guest() {
    local want=$1 out
    shift
    out=$(ORLITH_HOST_SOCKET=$sock "$PROBE" "$@" | tail -n 1)
    if [ "$out" != "$want" ]; then
        fail "guest $*: got '$out' (want '$want')"
    fi
}

# reg N CALL...: prints register N (1 EAX .. 4 EDX) after the last call.
reg() {
    local n=$1
    shift
    ORLITH_HOST_SOCKET=$sock "$PROBE" "$@" | tail -n 1 | cut -d ' ' -f "$n"
}

# expect_status WANT PATTERN COMMAND...: status WANT, stderr contains PATTERN.
expect_status() {
    local want=$1 pattern=$2 rc
    shift 2
    "$@" >"$dir/out" 2>"$dir/err"
    rc=$?
    if [ $rc -ne "$want" ] || ! grep -qF -- "$pattern" "$dir/err" "$dir/out"; then
        fail "$*: status $rc (want $want), output '$(cat "$dir/out" "$dir/err")' lacks '$pattern'"
    fi
}

start_daemon() {
    "$HOSTSIM" "$sock" 2>>"$dir/log" &
    pid=$!
    wait_for test -S "$sock.ctl" || fail "orlith-hostsim did not create $sock.ctl"
}

# --- argument errors --------------------------------------------------------
expect_status 0 "usage: orlith-hostsim SOCKET" "$HOSTSIM" --help
expect_status 1 "usage: orlith-hostsim SOCKET" "$HOSTSIM"
expect_status 1 'unknown option "--bogus"' "$HOSTSIM" --bogus "$sock"
expect_status 1 "more than one SOCKET given" "$HOSTSIM" "$sock" "$sock.2"
expect_status 1 "socket path too long" "$HOSTSIM" "$dir/$(printf 'x%.0s' {1..120})"
expect_status 1 "No such file or directory" "$HOSTSIM" "$dir/missing/host"
touch "$dir/plain"
expect_status 1 "$dir/plain: exists and is not a socket" "$HOSTSIM" "$dir/plain"
# The help text, asked for in the place of SOCKET or of COMMAND: on
# standard output, with the commands, status 0 and no connection tried (no
# daemon runs yet). $args is split into words: $sock holds no blank.
for args in "--help" "-h" "$sock --help" "$sock -h"; do
    out=$("$HOSTCTL" $args 2>"$dir/err")
    rc=$?
    if [ $rc -ne 0 ] || [ -s "$dir/err" ] || [[ $out != "usage: orlith-hostctl SOCKET COMMAND"* ]] ||
        [[ $out != *"pointer grab X Y"* ]]; then
        fail "hostctl $args: status $rc, stderr '$(cat "$dir/err")', help text '$out'"
    fi
done
expect_status 1 "usage: orlith-hostctl SOCKET COMMAND" "$HOSTCTL" "$sock"
expect_status 1 "orlith-hostctl: unable to connect to $sock.ctl: No such file or directory" \
    "$HOSTCTL" "$sock" calls

# --- start, and refuse a second daemon on the same socket -------------------
start_daemon
expect_status 1 "$sock: already in use by a running simulated host" "$HOSTSIM" "$sock"
ok "" calls

# --- version ------------------------------------------------------------------
magic=0x4f524c54
ok ok version 7
guest "0x00000007 $magic 0xffff000a 0x00004f54" block:0:0xffff000a:0
ok ok version none
guest "0xffffffff 0x00000000 0xffff000a 0x00004f54" block:0:0xffff000a:0
ok ok version 6
guest "0x00000006 $magic 0xffff000a 0x00004f54" block:0:0xffff000a:0

# --- pointer ------------------------------------------------------------------
ok none pointer get
guest "0xff9cff9c 0x00000000 0x00000004 0x00004f54" read:4:0
ok ok pointer grab 16 -1
guest "0x0010ffff 0x00000000 0x00000004 0x00004f54" read:4:0
guest "$magic 0x00030004 0x00000005 0x00004f54" write:5:0x00030004
ok "3 4" pointer get
ok ok pointer release
guest "0xff9cff9c 0x00000000 0x00000004 0x00004f54" read:4:0

# --- clipboard ----------------------------------------------------------------
ok ok clipboard set-hex 48690d0a
guest "0x00000004 0x00000000 0x00000006 0x00004f54" read:6:0
guest "0x0a0d6948 0x00000000 0x00000007 0x00004f54" read:6:0 read:7:0
ok ok clipboard none
guest "0xfffffffe 0x00000000 0x00000006 0x00004f54" read:6:0
ok ok clipboard unknown
guest "0xffffffff 0x00000000 0x00000006 0x00004f54" read:6:0
ok none clipboard get-hex
ORLITH_HOST_SOCKET=$sock "$PROBE" write:8:5 write:9:0x6c6c6568 write:9:0x6f >/dev/null
ok 68656c6c6f clipboard get-hex

# --- devices ------------------------------------------------------------------
ok "" device list
ok ok device add "cd rom" 3 1
ok ok device add fd0 4 0
ok '"cd rom" 3 1 fd0 4 0' device list
ok ok device set 4 1
ok ok device refuse 3
[ "$(reg 1 read:12:3)" = 0x00000000 ] || fail "refused device 3 was disconnected"
[ "$(reg 1 read:12:4)" = 0x00000001 ] || fail "device 4 not disconnected"
ok '"cd rom" 3 1 fd0 4 0' device list
guest "0x00000001 0x00000004 0x0000000b 0x00004f54" read:11:0x00010020
guest "0x00000000 0x00020000 0x0000000b 0x00004f54" read:11:0x00020000

# --- options ------------------------------------------------------------------
ok ok options set 0x811
[ "$(reg 1 block:0:13:0)" = 0x00000811 ] || fail "options not reported"
ok none options get
ORLITH_HOST_SOCKET=$sock "$PROBE" write:14:0x188 >/dev/null
ok 0x188 options get

# --- message channel: RPCI requests, replies and the log --------------------
ok "" rpci requests
ok "" rpci log
ok ok rpci reply "disk.wiper.enable " "1 0"
# open, send "log hi" (6 bytes), receive the reply's size, close
open=$(reg 4 block:0x49435052:0x1e:0)
id=$((open >> 16))
[ "$id" -ne 0 ] || fail "RPCI open gave channel 0"
edx=$((id << 16))
status=$(reg 3 block:6:0x0001001e:$edx block:0x20676f6c:0x0002001e:$edx \
    block:0x6968:0x0002001e:$edx)
[ "$status" = 0x0001001e ] || fail "send payload status $status"
guest "$magic 0x00000002 0x0003001e 0x00014f54" block:0:0x0003001e:$edx
guest "$magic 0x00002031 0x0001001e 0x00024f54" block:1:0x0004001e:$edx
guest "$magic 0x00000001 0x0001001e $(printf '0x%04x4f54' "$id")" block:1:0x0005001e:$edx
# "disk.wiper.enable " (18 bytes) on the same channel gets the canned "1 0"
status=$(reg 3 block:18:0x0001001e:$edx block:0x6b736964:0x0002001e:$edx \
    block:0x7069772e:0x0002001e:$edx block:0x652e7265:0x0002001e:$edx \
    block:0x6c62616e:0x0002001e:$edx block:0x2065:0x0002001e:$edx)
[ "$status" = 0x0001001e ] || fail "send payload status $status"
guest "$magic 0x00000003 0x0003001e 0x00014f54" block:0:0x0003001e:$edx
guest "$magic 0x00302031 0x0001001e 0x00024f54" block:1:0x0004001e:$edx
[ "$(reg 3 block:0:0x0006001e:$edx)" = 0x0001001e ] || fail "close refused"
ok "6c6f67206869 6469736b2e77697065722e656e61626c6520" rpci requests
ok 6869 rpci log

# --- host copy ----------------------------------------------------------------
ok ok hostcopy set a 48656c6c6f
guest "0x00000000 0x00000000 0x00000015 0x00004f54" read:21:0xff read:21:0x61 read:21:0
guest "0x6c6c6548 0x00000000 0x00000015 0x00004f54" read:21:0xff read:21:0x61 read:21:0 read:21:0
guest "0xffffffe3 0x00000000 0x00000015 0x00004f54" \
    read:21:0xff read:21:0x61 read:21:0 read:21:0 read:21:0 read:21:0
ok ok hostcopy error b 13
guest "0xfffffff3 0x00000000 0x00000015 0x00004f54" read:21:0xff read:21:0x62 read:21:0 read:21:0

# --- faults -------------------------------------------------------------------
ok ok fault refuse-open
[ "$(reg 3 block:0x49435052:0x1e:0)" = 0x0000001e ] || fail "open not refused"
ok ok fault clear
[ "$(reg 3 block:0x49435052:0x1e:0)" = 0x0001001e ] || fail "open refused after clear"
ok ok fault fail 1
[ "$(reg 3 block:0x49435052:0x1e:0)" = 0x0000001e ] || fail "open did not fail"
[ "$(reg 3 block:0x49435052:0x1e:0)" = 0x0001001e ] || fail "fail lasted beyond 1 call"
open=$(reg 4 block:0x49435052:0x1e:0)
edx=$(((open >> 16) << 16))
ok ok fault restart 1
[ "$(reg 3 block:1:0x0001001e:$edx block:0x78:0x0002001e:$edx)" = 0x0010001e ] ||
    fail "send payload not restarted"

# --- calls, and errors --------------------------------------------------------
ok "4=3 5=1 6=4 7=1 8=1 9=2 10=3 11=2 12=2 13=1 14=1 21=17 30=23" calls
refused 'error: unknown command "frobnicate"' frobnicate
refused 'error: wrong # args: should be "pointer grab X Y"' pointer grab 1
refused 'error: no device with id 9' device set 9 1
refused 'error: expected hexadecimal digits in pairs but got "abc"' clipboard set-hex abc

# --- stop -------------------------------------------------------------------
# The daemon has ended once it is gone or a zombie waiting for us.
daemon_ended() {
    local state
    if [ -r "/proc/$pid/stat" ]; then
        state=$(cut -d ' ' -f 3 "/proc/$pid/stat" 2>/dev/null)
    else
        state=$(ps -o stat= -p "$pid" 2>/dev/null)
    fi
    [ -z "$state" ] || [[ $state == Z* ]]
}
kill -TERM "$pid"
if ! wait_for daemon_ended; then
    fail "orlith-hostsim ignored SIGTERM"
    kill -KILL "$pid"
fi
wait "$pid"
rc=$?
pid=
[ $rc -eq 0 ] || fail "orlith-hostsim ended with status $rc after SIGTERM"
[ ! -e "$sock" ] || fail "$sock left behind"
[ ! -e "$sock.ctl" ] || fail "$sock.ctl left behind"
grep -q "orlith-hostsim: stopped" "$dir/log" || fail "no stop line in the log"

if [ $failures -ne 0 ]; then
    echo "--- orlith-hostsim log" >&2
    cat "$dir/log" >&2
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
