#!/usr/bin/env bash
# A small Wine drive for the disk-full test: a size-limited tmpfs mounted on a folder of the build,
# mapped as a drive letter of the test prefix.
#
#   small-drive.sh up   PREFIX MOUNT_POINT STATE_FILE LETTER SIZE
#   small-drive.sh down PREFIX MOUNT_POINT STATE_FILE LETTER
#
# "up" writes STATE_FILE: "mounted" when the drive is ready, otherwise "refused: <why>", which the
# test reports as its reason to skip (mounting needs root). It fails only when the prefix itself
# is not usable. "down" unmaps and unmounts, whatever state an earlier run left.
set -u
action=$1 prefix=$2 mount_point=$3 state=$4 letter=$5
link="$prefix/dosdevices/$letter"

down() {
    if [ -L "$link" ] && [ "$(readlink "$link")" = "$mount_point" ]; then
        rm -f "$link"
    fi
    if mountpoint -q "$mount_point" 2>/dev/null; then
        # A process of a failed run may still hold a file there: detach the mount anyway.
        umount "$mount_point" 2>/dev/null || umount -l "$mount_point"
    fi
    [ -d "$mount_point" ] && rmdir "$mount_point"
    rm -f "$state"
    return 0
}

case "$action" in
up)
    down
    if [ ! -d "$prefix/dosdevices" ]; then
        echo "no Wine prefix at $prefix" >&2
        exit 1
    fi
    if [ -e "$link" ] || [ -L "$link" ]; then
        echo "drive $letter of $prefix is already mapped to something else" >&2
        exit 1
    fi
    mkdir -p "$mount_point"
    if ! why=$(mount -t tmpfs -o "size=$6,mode=0777" tmpfs "$mount_point" 2>&1); then
        rmdir "$mount_point"
        echo "refused: mounting a size-limited tmpfs was refused (it needs root): ${why//$'\n'/ }" >"$state"
        echo "small drive not set up: $why"
        exit 0
    fi
    ln -s "$mount_point" "$link"
    echo "mounted" >"$state"
    echo "drive $letter is a tmpfs of $6 at $mount_point"
    ;;
down)
    down
    ;;
*)
    echo "usage: $0 up|down PREFIX MOUNT_POINT STATE_FILE LETTER [SIZE]" >&2
    exit 2
    ;;
esac
