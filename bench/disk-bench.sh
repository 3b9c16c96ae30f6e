# disk-bench.sh -- sourced by wiper-bench and shrink-bench (bash), after
#	they set name, size (MiB) and the repository's root.
#
#	The parts both share: a private mount namespace on an Xvfb of its own,
#	a fresh ext2 image per run made and sandboxed by the test harness
#	(tests/disk/images.sh), the dd run they are measured against, and the
#	figures.
. "$root/tests/disk/images.sh"

# bench_enter ARG... --
#	Runs the benchmark again in the harness's private mount and process
#	namespaces, on an Xvfb of its own, and exits with its status; returns
#	at once when already inside. Exits with 0 and a note when not root.
bench_enter() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "$name: needs root (loop mounts); skipped" >&2
        exit 0
    fi
    if [ -z "${ORLITH_DISK_NAMESPACE:-}" ]; then
        disk_in_namespace tests/tools/with-xvfb "$0" "$@"
        exit
    fi
    work=$TMPDIR
    img=$work/bench.img
    mp=$work/mnt
}

# fresh: a new file system on a new sparse image, mounted; caches empty.
fresh() {
    umount "$mp" 2>/dev/null || true
    rm -f "$img"
    disk_make_image ext2 "$size" "$img" "$mp" rw -m 0
    sync
    echo 3 >/proc/sys/vm/drop_caches
}

# sandbox PROGRAM ARG...: runs PROGRAM with only the image writable.
sandbox() {
    disk_bwrap
    disk_bwrap_writable "$mp"
    "${DISK_BWRAP[@]}" "$@"
}

# run_dd: dd filling the image; prints "bytes seconds". The seconds are
#	dd's own, from its statistics line: they run from the copy's start,
#	with the output already open, to the end of its conv=fsync, as the
#	wiper's are timed from Wiper_Start to its last step's fdatasync, so
#	that neither the sandbox nor a process start counts for either.
run_dd() {
    local stats
    stats=$(sandbox env LC_ALL=C dd if=/dev/zero of="$mp/fill" bs=64k conv=fsync 2>&1 >/dev/null |
        awk '/ copied, / {sub(/.* copied, /, ""); print $1}') || true
    echo "$(stat -c %s "$mp/fill") $stats"
}

# rate BYTES SECONDS: MiB per second.
rate() { awk -v b="$1" -v s="$2" 'BEGIN {print b / s / 1048576}'; }

# spread FIGURE...: their median, min and max.
spread() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "median %.3f (min %.3f, max %.3f)", m, v[1], v[NR]}'; }
