#!/usr/bin/env bash
# partition.sh TESTSHELL STATFS_TEST --
#
#	The partition commands on this machine's real mount table, with test
#	images of every file-system type the Linux module maps mounted in a
#	private mount namespace: partition.test runs in the disk sandbox over
#	them; mountpoint.test runs three times more, with mount points of
#	250, 256 and 300 bytes; STATFS_TEST
#	(NativeLinuxDiskTest) reads the statistics of the ext2 image in the
#	sandbox, and then, outside it, watches mounts of its own come and go.
#
#	Exit status: 0 when every test passed, 77 when skipped (not root, or
#	cases of a tcltest file not run for want of a constraint), otherwise 1.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/images.sh"
disk_enter_namespace "$@"
disk_begin

testshell=${1:?usage: partition.sh TESTSHELL STATFS_TEST}
statfsTest=${2:?usage: partition.sh TESTSHELL STATFS_TEST}
status=0
skipped=0
# tally STATUS -- counts the status of a test shell's run (77: skipped).
tally() {
    case $1 in
    0) ;;
    77) skipped=1 ;;
    *) status=1 ;;
    esac
}

disk_image ext2 8 "with blank" || exit 1
disk_tmpfs tmpfs || exit 1
unmountable=()
for type in ext2 ext3 ext4 vfat ntfs; do
    if ! disk_can_mount "$type"; then
        echo "disk: $type images cannot be mounted here: $DISK_CONSTRAINT" >&2
        unmountable+=("$type: $DISK_CONSTRAINT")
        continue
    fi
    disk_image "$type" 16 "type-$type" || exit 1
    disk_image "$type" 16 "type-$type-ro" ro || exit 1
done
# The ext2 image once more, through a read-only mount.
disk_readonly_view type-ext2 type-ext2-view || exit 1
# Covered mounts: an image under another on the same folder, and one in a
# folder that a tmpfs mounted later covers (the folder made again in the
# tmpfs, so that the sandbox can bind it).
disk_image ext2 8 covered || exit 1
disk_make_image ext2 8 "$DISK_TMP/covering.img" "$DISK_MNT/covered" rw || exit 1
disk_image ext2 8 outer/inner || exit 1
disk_tmpfs outer && mkdir "$DISK_MNT/outer/inner" || exit 1

export ORLITH_DISK_MNT=$DISK_MNT
# One line per type that cannot be mounted: "TYPE: reason".
export ORLITH_DISK_UNMOUNTABLE=$(printf '%s\n' "${unmountable[@]}")
disk_sandbox "$testshell" "$here/partition.test"; tally $?

# Mount points around the 255 bytes that a partition record once held.
for length in 250 256 300; do
    # In folders of at most 100 bytes each: a name holds at most 255.
    long=$DISK_MNT/long$length
    need=$((length - ${#long}))
    while [ $need -gt 0 ]; do
        take=$((need > 101 ? 101 : need))
        [ $((need - take)) -eq 1 ] && take=$((take - 1))
        long=$long/$(printf 'x%.0s' $(seq 1 $((take - 1))))
        need=$((need - take))
    done
    export ORLITH_DISK_LONG=$long
    disk_sandbox --tmpfs "$long" -- "$testshell" "$here/mountpoint.test"; tally $?
done
# What the image's superblock says, for Native_StatFs to match.
figures=$(dumpe2fs -h "$DISK_TMP/type-ext2.img" 2>/dev/null | awk -F: '
    /^Block size/ { size = $2 } /^Free blocks/ { free = $2 } /^Reserved block count/ { reserved = $2 }
    END { print size + 0, free + 0, reserved + 0 }')
ORLITH_DISK_EXT2=$DISK_MNT/type-ext2 ORLITH_DISK_EXT2_FIGURES=$figures \
    disk_sandbox "$statfsTest" || status=1
# The stamp of the mount table and the covered mounts, on mounts that the
# test makes itself: in this private namespace, outside the sandbox, where
# it may mount (tmpfs only, under the scratch folder).
mkdir "$DISK_TMP/scratch" || exit 1
ORLITH_DISK_SCRATCH=$DISK_TMP/scratch "$statfsTest" || status=1
[ $status -eq 0 ] && [ $skipped -eq 1 ] && exit 77
exit $status
