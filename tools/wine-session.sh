# Sourced by the scripts that run Windows programs: a throwaway Wine prefix in the build folder,
# one persistent wineserver and an Xvfb display for the whole run, both stopped by wine_session_stop.
# Needs WINEPREFIX set by the caller.

export WINELOADER=/usr/lib/wine/wine64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
WINESERVER=/usr/lib/wine/wineserver64
WINE_RUN="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine-run"
# Every Windows program of a session starts through the one launcher.
wine64() { "$WINE_RUN" "$WINEPREFIX" "$@"; }
XVFB_PID=""

wine_session_start() {
    # Xvfb takes a free display itself and names it once it accepts clients (-displayfd): no other
    # session can take the same number in between, and no guess at how long it needs.
    local fifo n=""
    fifo=$(mktemp -u /tmp/bramble-xvfb.XXXXXX)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r -t 60 n <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$n" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$n"
    mkdir -p "$WINEPREFIX"
    "$WINESERVER" -p >/dev/null 2>&1
    # Bring up the prefix and Wine's own services now, with a program of the session's own: started
    # by the first test program, they would inherit its output pipe and keep ctest waiting for it to
    # close. A new prefix is set up by Wine itself before that program runs. No wineboot of our own:
    # it starts services.exe unconditionally, and a second one answering the same service-control
    # pipe makes every service start time out (10 s) when the service reports to the other one. The
    # desktop (explorer.exe /desktop) starts RpcSs each time it comes up, so a program that starts
    # the desktop anew waits those 10 s before it can show a window.
    # That program turns off the debugger Wine starts for a program that crashes: winedbg shows its
    # crash dialog and waits on it until ctest gives up on the test. With an empty debugger command
    # a crashing program ends at once, its exception code its exit code (Wine still prints
    # "starting debugger...").
    wine64 reg.exe add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
    # A 64-bit prefix without Wine's 32-bit part has no SysWOW64, the system folder of the 32-bit
    # release on 64-bit Windows, which the 64-bit twin writes to as well.
    mkdir -p "$WINEPREFIX/drive_c/windows/syswow64"

}

wine_session_stop() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
}

# A path of this machine as the Windows programs of the session see it: drive Z: is the root.
windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }
