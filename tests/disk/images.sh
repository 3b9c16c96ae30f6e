#!/usr/bin/env bash
# images.sh -- the disk-image harness of the disk and wiper tests and the
#	disk benchmarks (bash).
#
#	Test images of the file systems that disk shrinking knows, loop-mounted
#	in a private mount namespace so that nothing mounted here is seen by
#	the rest of the machine, and a bwrap sandbox whose only writable
#	local file systems are those images. This file is the only place
#	that makes, mounts and sandboxes them: shell scripts source it, and
#	the Tcl tests (tests/wiper/images.tcl) run it as a command.
#
#	A shell script starts with
#
#	    . "$(dirname "$0")/images.sh"
#	    disk_enter_namespace "$@"   # runs the script again, in the namespace
#	    disk_begin                  # private folder, clean-up on exit
#
#	and then makes its mounts and runs programs in the sandbox:
#
#	    disk_image ext2 16 data           # mounted at $DISK_MNT/data
#	    disk_image ext2 16 frozen ro
#	    disk_readonly_view data data-ro
#	    disk_tmpfs scratch
#	    disk_sandbox PROGRAM ARG...
#
#	Every mount lives under $DISK_MNT, at the NAME it was given. The
#	clean-up unmounts all of them (deepest first), detaches the loop
#	devices of the images and deletes the folder with the images, also when
#	the script fails or is interrupted.
#	Images are sparse files of at most the size asked for, in MiB.
#
#	disk_can_mount TYPE answers whether a type can be mounted here at all;
#	when not, $DISK_CONSTRAINT says why, for the test's skip message.
#	Types: ext2, ext3, ext4 (the kernel), vfat (the kernel, else fusefat),
#	ntfs (the kernel's ntfs3, else ntfs-3g on a loop device).
#
#	Run as a command, images.sh does one of these (each image is its
#	mount point plus ".img"):
#
#	    images.sh run COMMAND ARG...       disk_in_namespace
#	    images.sh make TYPE SIZE_MIB MOUNT_POINT [MKFS_OPTION...]
#	    images.sh mount MOUNT_POINT [MOUNT_OPTIONS [IMAGE]]
#	    images.sh bind FROM MOUNT_POINT     a second, writable mount
#	    images.sh cleanup DIR               unmounts below DIR, deletes it
#	    images.sh sandbox [--bind MOUNT_POINT | --setenv NAME VALUE |
#	        --user nobody]... -- PROGRAM ARG...

# The repository this file belongs to.
DISK_SOURCE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# disk_in_namespace COMMAND ARG... --
#	Runs COMMAND in a new mount namespace whose mounts do not propagate
#	back, and a new process namespace with its own /proc: when COMMAND
#	ends, however it ends, every process left in it (a FUSE daemon) is
#	killed, and with the last of them the namespace's mounts go and the
#	loop devices of the images are freed. When the outer process dies,
#	even by SIGKILL, COMMAND gets SIGTERM. COMMAND gets a TMPDIR of its
#	own that every user may enter, removed afterwards with whatever it
#	holds. Answers COMMAND's status; exits with 77 (skipped) when not
#	run as root.
disk_in_namespace() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "disk: needs root (loop mounts in a private mount namespace); skipped" >&2
        exit 77
    fi
    local tmp status
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/orlith-disk.XXXXXX") || exit 1
    chmod 0755 "$tmp"
    # "&& ||": also under set -e the folder goes.
    ORLITH_DISK_NAMESPACE=1 TMPDIR=$tmp unshare --mount --propagation private --pid --fork \
        --kill-child=TERM --mount-proc -- "$@" && status=0 || status=$?
    rm -rf "$tmp"
    return $status
}

# disk_enter_namespace ARG... --
#	Runs the calling script again inside the namespaces of
#	disk_in_namespace and exits with its status. Returns at once when
#	already inside.
disk_enter_namespace() {
    if [ -n "${ORLITH_DISK_NAMESPACE:-}" ]; then
        return 0
    fi
    disk_in_namespace bash "$0" "$@"
    exit
}

# disk_begin --
#	Makes the private folder ($DISK_TMP, mounts under $DISK_MNT) and
#	installs the clean-up.
disk_begin() {
    if [ -z "${ORLITH_DISK_NAMESPACE:-}" ]; then
        echo "disk_begin: call disk_enter_namespace first" >&2
        exit 1
    fi
    DISK_TMP=$(mktemp -d "${TMPDIR:-/tmp}/orlith-images.XXXXXX") || exit 1
    DISK_MNT=$DISK_TMP/mnt
    mkdir "$DISK_MNT"
    trap disk_cleanup EXIT
    trap 'exit 130' INT TERM HUP
}

# disk_cleanup --
#	Unmounts everything under $DISK_MNT and deletes the private folder
#	(disk_remove). Safe to call twice.
disk_cleanup() {
    [ -n "${DISK_TMP:-}" ] || return 0
    trap '' INT TERM HUP
    disk_remove "$DISK_TMP"
    DISK_TMP=
}

# disk_remove DIR --
#	Unmounts everything at or below DIR, deepest first, detaches the loop
#	devices of the images in it and deletes it.
disk_remove() {
    local dir=$1 mountPoint attempt
    for attempt in 1 2 3 4 5; do
        local mounted=()
        while IFS= read -r mountPoint; do
            mounted+=("$mountPoint")
        done < <(disk_mounts_below "$dir" | sort -r)
        [ ${#mounted[@]} -eq 0 ] && break
        for mountPoint in "${mounted[@]}"; do
            umount "$mountPoint" 2>/dev/null || { [ "$attempt" -ge 3 ] && umount -l "$mountPoint"; }
        done
        sleep 0.2
    done
    # Loop devices in use are detached when their last user lets go.
    local image loop
    while IFS= read -r -d '' image; do
        for loop in $(losetup -n -O NAME -j "$image"); do
            losetup -d "$loop" 2>/dev/null
        done
    done < <(find "$dir" -xdev -name '*.img' -print0 2>/dev/null)
    if [ -n "$(disk_mounts_below "$dir")" ]; then
        echo "disk_remove: still mounted under $dir:" >&2
        disk_mounts_below "$dir" >&2
    fi
    rm -rf --one-file-system "$dir"
}

# disk_mounts_below DIR --
#	The mount points at or below DIR, one a line, decoded.
disk_mounts_below() {
    local dir=$1
    awk '{ print $2 }' /proc/self/mounts | while IFS= read -r escaped; do
        local decoded
        decoded=$(printf '%b' "${escaped//\\/\\0}")
        case $decoded in
        "$dir" | "$dir"/*) printf '%s\n' "$decoded" ;;
        esac
    done
}

# disk_has_kernel_fs NAME -- whether this kernel mounts NAME itself.
disk_has_kernel_fs() {
    awk '{ print $NF }' /proc/filesystems | grep -qx "$1"
}

# disk_has_fuse -- whether FUSE file systems can be mounted here.
disk_has_fuse() {
    [ -c /dev/fuse ] && disk_has_kernel_fs fuse
}

# disk_can_mount TYPE --
#	Whether images of TYPE can be made and mounted here. When not, sets
#	DISK_CONSTRAINT to the reason.
disk_can_mount() {
    DISK_CONSTRAINT=
    case $1 in
    ext2 | ext3 | ext4)
        command -v "mkfs.$1" >/dev/null || { DISK_CONSTRAINT="no mkfs.$1 (e2fsprogs)"; return 1; }
        disk_has_kernel_fs "$1" || { DISK_CONSTRAINT="the kernel has no $1"; return 1; }
        ;;
    vfat)
        command -v mkfs.vfat >/dev/null || { DISK_CONSTRAINT="no mkfs.vfat (dosfstools)"; return 1; }
        if ! disk_has_kernel_fs vfat; then
            command -v fusefat >/dev/null && disk_has_fuse ||
                { DISK_CONSTRAINT="the kernel has no vfat, and fusefat or FUSE is missing"; return 1; }
        fi
        ;;
    ntfs)
        command -v mkntfs >/dev/null || { DISK_CONSTRAINT="no mkntfs (ntfs-3g)"; return 1; }
        if ! disk_has_kernel_fs ntfs3; then
            command -v ntfs-3g >/dev/null && disk_has_fuse ||
                { DISK_CONSTRAINT="the kernel has no ntfs3, and ntfs-3g or FUSE is missing"; return 1; }
        fi
        ;;
    *)
        DISK_CONSTRAINT="no such image type: $1"
        return 1
        ;;
    esac
    return 0
}

# disk_image TYPE SIZE_MIB NAME [ro] --
#	Makes a sparse image of TYPE ($DISK_TMP/NAME.img) and mounts it at
#	$DISK_MNT/NAME, read-only when asked.
disk_image() {
    disk_make_image "$1" "$2" "$DISK_TMP/$3.img" "$DISK_MNT/$3" "${4:-rw}"
}

# disk_make_image TYPE SIZE_MIB IMAGE MOUNT_POINT MODE [MKFS_OPTION...] --
#	Makes a sparse image of TYPE, with the extra options of its mkfs, and
#	mounts it at MOUNT_POINT (made when missing); MODE is rw or ro.
disk_make_image() {
    local type=$1 size=$2 image=$3 mountPoint=$4 mode=$5
    shift 5
    disk_can_mount "$type" || { echo "disk_image: $DISK_CONSTRAINT" >&2; return 1; }
    mkdir -p "$(dirname "$image")" "$mountPoint" || return 1
    truncate -s "${size}M" "$image" || return 1
    case $type in
    ext2 | ext3 | ext4)
        "mkfs.$type" -q -F "$@" "$image" >/dev/null || return 1
        disk_mount_image "$image" "$mountPoint" "$mode" || return 1
        ;;
    vfat)
        mkfs.vfat "$@" "$image" >/dev/null || return 1
        if disk_has_kernel_fs vfat; then
            mount -t vfat -o "loop,$mode" "$image" "$mountPoint" || return 1
        else
            # fusefat writes only with its "rw+" option. It describes the
            # volume on its outputs, also after it went to the background.
            local fatMode=rw+ log=$image.log
            [ "$mode" = ro ] && fatMode=ro
            fusefat -o "$fatMode" "$image" "$mountPoint" >"$log" 2>&1 ||
                { cat "$log" >&2; return 1; }
        fi
        ;;
    ntfs)
        mkntfs -q -F -f "$@" "$image" >/dev/null 2>&1 || return 1
        if disk_has_kernel_fs ntfs3; then
            mount -t ntfs3 -o "loop,$mode" "$image" "$mountPoint" || return 1
        else
            # On a block device, as a partition would be (on a plain file
            # the kernel would show the mount as "fuse").
            local loop
            loop=$(losetup --find --show "$image") || return 1
            ntfs-3g -o "$mode" "$loop" "$mountPoint"
            local mounted=$?
            # Busy, the device is only marked to go when ntfs-3g closes it,
            # so that no end of this script can leave it behind.
            losetup -d "$loop"
            [ $mounted -eq 0 ] || return 1
        fi
        ;;
    esac
    disk_wait_mounted "$mountPoint"
}

# disk_mount_image IMAGE MOUNT_POINT [OPTIONS] --
#	Loop-mounts an image whose file system the kernel knows (ext) at
#	MOUNT_POINT, with extra mount options.
disk_mount_image() {
    mount -o "loop${3:+,$3}" "$1" "$2"
}

# disk_wait_mounted DIR -- waits (at most 10 s) until DIR is a mount point.
disk_wait_mounted() {
    local i
    for i in $(seq 1 100); do
        mountpoint -q "$1" && return 0
        sleep 0.1
    done
    echo "disk: $1 did not become a mount point" >&2
    return 1
}

# disk_readonly_view FROM NAME --
#	A second, read-only mount of the file system mounted at
#	$DISK_MNT/FROM, at $DISK_MNT/NAME.
disk_readonly_view() {
    local mountPoint=$DISK_MNT/$2
    disk_bind "$DISK_MNT/$1" "$mountPoint" || return 1
    mount -o remount,bind,ro "$mountPoint"
}

# disk_bind FROM MOUNT_POINT --
#	A second mount of the file system mounted at FROM, at MOUNT_POINT
#	(made when missing).
disk_bind() {
    mkdir -p "$2" || return 1
    mount --bind "$1" "$2"
}

# disk_tmpfs NAME -- a small tmpfs at $DISK_MNT/NAME.
disk_tmpfs() {
    local mountPoint=$DISK_MNT/$1
    mkdir -p "$mountPoint" || return 1
    mount -t tmpfs -o size=1m orlith-test "$mountPoint"
}

# disk_bwrap --
#	Sets DISK_BWRAP to the words every sandbox here starts with: bwrap
#	with the machine's files read-only, a fresh /proc and /dev, and an end
#	when its parent ends. disk_bwrap_writable adds the writable mounts.
#	$XDG_RUNTIME_DIR (the test shell's, where the toolbox keeps its
#	single-instance lock) stays writable when it is a folder on a memory
#	file system: one on a disk would be listed by the Shrink tab as a
#	partition to prepare.
disk_bwrap() {
    DISK_BWRAP=(bwrap --ro-bind / / --proc /proc --dev /dev --die-with-parent)
    local runtime=${XDG_RUNTIME_DIR:-}
    if [ -n "$runtime" ] && [ -d "$runtime" ] && [ "$(stat -f -c %T "$runtime")" = tmpfs ]; then
        DISK_BWRAP+=(--bind "$runtime" "$runtime")
    fi
}

# disk_bwrap_writable MOUNT_POINT... --
#	Binds each MOUNT_POINT into the sandbox of DISK_BWRAP as it is
#	mounted: writable, unless it is a read-only mount.
disk_bwrap_writable() {
    local mountPoint
    for mountPoint in "$@"; do
        DISK_BWRAP+=(--bind "$mountPoint" "$mountPoint")
    done
}

# disk_sandbox [BWRAP_OPTION... --] PROGRAM ARG... --
#	Runs PROGRAM in a bwrap sandbox: the machine's files read-only, a
#	fresh /proc, /dev and an empty tmpfs /tmp, the X display of $DISPLAY
#	reachable, and every mount under $DISK_MNT writable as it is mounted
#	(a read-only mount stays read-only), and no capability, so nothing in
#	it can mount or remount. Options before "--" go to bwrap. The run is
#	ended after $DISK_SANDBOX_TIMEOUT seconds (default 120).
disk_sandbox() {
    local options=()
    if printf '%s\n' "$@" | grep -qx -- --; then
        while [ "$1" != -- ]; do
            options+=("$1")
            shift
        done
        shift
    fi
    disk_bwrap
    DISK_BWRAP+=(--cap-drop ALL --tmpfs /tmp)
    [ -d /tmp/.X11-unix ] && DISK_BWRAP+=(--ro-bind /tmp/.X11-unix /tmp/.X11-unix)
    [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ] && DISK_BWRAP+=(--ro-bind "$XAUTHORITY" "$XAUTHORITY")
    # The sources and the build, read-only, also when they lie under /tmp
    # (a checkout there would be hidden by the empty /tmp).
    local dir
    for dir in "$DISK_SOURCE_ROOT" "${ORLITH_BUILD_DIR:-}"; do
        [ -n "$dir" ] && [ -d "$dir" ] && DISK_BWRAP+=(--ro-bind "$dir" "$dir")
    done
    local mounted=() mountPoint
    while IFS= read -r mountPoint; do
        mounted+=("$mountPoint")
    done < <(disk_mounts_below "$DISK_MNT" | sort)
    disk_bwrap_writable "${mounted[@]}"
    # In the background, so that a signal to the script is handled at once;
    # the sandbox dies with the script's process namespace.
    timeout -k 5 "${DISK_SANDBOX_TIMEOUT:-120}" "${DISK_BWRAP[@]}" "${options[@]}" "$@" &
    wait $!
}

# disk_exec_sandbox [--bind MOUNT_POINT | --setenv NAME VALUE |
#	--user nobody]... -- PROGRAM ARG... --
#	Becomes PROGRAM in the sandbox of the wiper tests: the machine's files
#	read-only, the given mount points writable and the given variables
#	set, the working folder / (the caller's may lie in a checkout that
#	only its owner may enter), as root or as nobody. Without
#	CAP_SYS_RESOURCE the super user writes into an ext reserve only when
#	the file system's resuid names it, as on most machines.
disk_exec_sandbox() {
    disk_bwrap
    DISK_BWRAP+=(--cap-drop CAP_SYS_RESOURCE --chdir /)
    local user=root
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        case $1 in
        --bind) disk_bwrap_writable "$2"; shift 2 ;;
        --setenv) DISK_BWRAP+=(--setenv "$2" "$3"); shift 3 ;;
        --user) user=$2; shift 2 ;;
        *) echo "disk_exec_sandbox: unknown option $1" >&2; return 2 ;;
        esac
    done
    shift
    if [ "$user" = nobody ]; then
        DISK_BWRAP+=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    exec "${DISK_BWRAP[@]}" "$@"
}

# Run as a command: one of the operations listed at the top.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -u
    operation=${1:-}
    shift
    case $operation in
    run) disk_in_namespace "$@" ;;
    make) disk_make_image "$1" "$2" "$3.img" "$3" rw "${@:4}" ;;
    mount) disk_mount_image "${3:-$1.img}" "$1" "${2:-}" ;;
    bind) disk_bind "$1" "$2" ;;
    cleanup) disk_remove "$1" ;;
    sandbox) disk_exec_sandbox "$@" ;;
    *)
        echo "usage: images.sh run|make|mount|bind|cleanup|sandbox ARG..." >&2
        exit 2
        ;;
    esac
fi
