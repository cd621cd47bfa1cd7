#!/bin/bash
# The launcher's window where the kernel refuses executable memory files (vm.memfd_noexec=2).
# The setting belongs to a PID namespace, so the launcher runs in a namespace of the test's own
# with the setting raised there; the machine's setting stays as it was. The report (which loads
# the window module for its WebKitGTK line) and then the window itself, on a private X display.
# Exit status 77: skipped, where the kernel, the tools or the rights for this are missing.
set -u
launcher=$1

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ -e /proc/sys/vm/memfd_noexec ] || skip "this kernel has no vm.memfd_noexec setting"
command -v unshare >/dev/null || skip "unshare is not installed"
[ "$(id -u)" = 0 ] || skip "raising vm.memfd_noexec in a PID namespace of our own needs root"
unshare --pid --fork true 2>/dev/null || skip "no PID namespace can be made here"
for tool in Xvfb xdotool; do command -v $tool >/dev/null || skip "$tool is not installed"; done

tmp=$(mktemp -d)
xvfb=
ns=
cleanup() {
    [ -n "$ns" ] && kill "$ns" 2>/dev/null && wait "$ns" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    # The namespace's last processes may still be ending: removed once they have.
    for _ in $(seq 100); do rm -rf "$tmp" 2>/dev/null && break; sleep 0.1; done
}
trap cleanup EXIT
mkdir -p "$tmp/user" "$tmp/home"
export HOME=$tmp/user XDG_CONFIG_HOME=$tmp/user/.config XDG_CACHE_HOME=$tmp/user/.cache
unset XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS

# Runs "$@" in a new PID namespace whose vm.memfd_noexec is 2; exits 77 where it cannot be set.
# --kill-child: ending unshare ends everything in the namespace.
in_noexec_namespace() {
    unshare --pid --fork --kill-child sh -c '
        echo 2 > /proc/sys/vm/memfd_noexec 2>/dev/null && [ "$(cat /proc/sys/vm/memfd_noexec)" = 2 ] ||
            { echo "SKIPPED: vm.memfd_noexec cannot be raised in a PID namespace here"; exit 77; }
        exec "$@"' sh "$@"
}

fail() {
    echo "FAILED: $*"
    exit 1
}

# 1. The report loads the window module and names the machine's WebKitGTK.
in_noexec_namespace "$launcher" --report -Dtarnwick.home="$tmp/home" >"$tmp/report" 2>&1
code=$?
[ $code = 77 ] && { cat "$tmp/report"; exit 77; }
[ $code = 0 ] || fail "--report ended with $code: $(cat "$tmp/report")"
grep -Eq '^  WebKitGTK +2\.[0-9]+\.[0-9]+' "$tmp/report" ||
    fail "the report has no WebKitGTK version: $(grep -i 'webkit' "$tmp/report")"

# 2. The window opens: a visible window named Tarn-Wick on a display of our own, while the
# launcher keeps running. (Without the module the launcher ends at once with its failure text.)
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
until [ -s "$tmp/display" ]; do
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended before it chose a display"
    sleep 0.1
done
export DISPLAY=:$(head -n1 "$tmp/display")

in_noexec_namespace "$launcher" -Dtarnwick.home="$tmp/home" -Dtarnwick.api=http://127.0.0.1:9 >"$tmp/window" 2>&1 &
ns=$!
# Bounded only against a hang; the window is waited for, not a time.
deadline=$((SECONDS + 240))
until DISPLAY=$DISPLAY xdotool search --onlyvisible --name '^Tarn-Wick$' >/dev/null 2>&1; do
    if ! kill -0 "$ns" 2>/dev/null; then
        wait "$ns"
        code=$?
        ns=
        [ $code = 77 ] && { cat "$tmp/window"; exit 77; }
        fail "the launcher ended with $code before its window showed: $(cat "$tmp/window")"
    fi
    [ $SECONDS -lt $deadline ] || fail "no window showed within 240 s: $(cat "$tmp/window")"
    sleep 0.2
done
if [ -n "${TW_MEMFD_SHOT:-}" ]; then
    xwd -root -silent -display "$DISPLAY" >"$TW_MEMFD_SHOT"
fi
echo "the report and the window work with vm.memfd_noexec=2"
