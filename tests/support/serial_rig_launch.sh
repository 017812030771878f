#!/bin/sh
# Runs a test inside the virtual serial rig:
#   serial_rig_launch.sh <modem-line shim .so> <test> [args...]
# The test gets a private mount namespace with a scratch tmpfs over
# /sys/class/tty (where it lists its pseudo-terminal ports) and the shim
# preloaded. /dev/ttyQL<tag>x* links the test leaves behind are removed
# afterwards. Where the rig cannot be set up, the test still runs and is told
# why in QUILLON_SERIAL_RIG_UNAVAILABLE, so it reports its rig tests skipped.
shim=$1
shift

if [ "$(id -u)" != 0 ]; then
    reason="needs root for a private mount namespace"
elif ! command -v unshare >/dev/null 2>&1; then
    reason="unshare is not installed"
elif [ ! -d /sys/class/tty ]; then
    reason="no /sys/class/tty"
elif [ ! -f "$shim" ]; then
    reason="modem-line shim $shim not built"
elif ! unshare -m true 2>/dev/null; then
    reason="unshare -m is not permitted here"
fi
if [ -n "$reason" ]; then
    QUILLON_SERIAL_RIG_UNAVAILABLE="serial rig unavailable: $reason" exec "$@"
fi

exec unshare -m sh -c '
    shim=$1
    shift
    if ! mount --make-rprivate / 2>/dev/null ||
        ! mount -t tmpfs -o mode=755 quillon-serial-rig /sys/class/tty 2>/dev/null; then
        QUILLON_SERIAL_RIG_UNAVAILABLE="serial rig unavailable: cannot mount a scratch /sys/class/tty" exec "$@"
    fi
    tag=$$
    cleanup() { rm -f /dev/ttyQL${tag}x*; }
    trap cleanup EXIT
    trap "exit 143" TERM
    trap "exit 130" INT
    # The sanitizer runtime wants to come first; the shim may precede it.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
    export ASAN_OPTIONS
    QUILLON_SERIAL_RIG_TAG=$tag QUILLON_SERIAL_RIG_SYSFS=/sys/class/tty \
        LD_PRELOAD="$shim${LD_PRELOAD:+:$LD_PRELOAD}" "$@"
' sh "$shim" "$@"
