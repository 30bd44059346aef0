#!/usr/bin/env bash
# The main job: builds the package (the 32-bit release and its 64-bit twin), then runs the twin
# silently under Wine against a sample Bramble installation in a throwaway prefix of its own
# (build/demo/wineprefix) and reports what the run did: the message boxes, the exit code, every
# file it touched, Bramble's server and Bramble's restart. Each run starts from the same sample
# installation, so it can be repeated.
# With --window it shows the package's window instead: tools/show-window.sh starts it on a
# private display and prints the path of a screenshot.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ "${1:-}" = "--window" ]; then
    tools/setup.sh
    shift
    exec tools/show-window.sh "$@"
fi

tools/setup.sh
tools/build.sh >/dev/null

twin="$root/build/x86_64"
exe="$twin/app/BrambleUpd.exe"
clicker="$twin/tests/bin/box_clicker.exe"
payload="$(sed -n 's/^BRAMBLEUPD_PAYLOAD_DIR:[A-Z]*=//p' "$twin/CMakeCache.txt")"
installed_bramble="$twin/resources/sample/installed/Bramble.exe"
manifest="$root/resources/payload.manifest"
demo="$root/build/demo"

echo "Release (32-bit):   $root/build/i686/app/BrambleUpd.exe"
echo "Twin (64-bit):      $exe"
echo

export WINEPREFIX="$demo/wineprefix"
source tools/wine-session.sh
server_pid=""
stop_all() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    wine_session_stop
}
trap stop_all EXIT
wine_session_start

drive_c="$WINEPREFIX/drive_c"
app_dir="$drive_c/Program Files (x86)/Bramble"
app_win='C:\Program Files (x86)\Bramble\'
sys_dir="$drive_c/windows/syswow64"   # the system folder of the 32-bit release on 64-bit Windows
win_dir="$drive_c/windows"
boxes="$demo/boxes.txt"
app_paths='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Bramble.exe'

# Manifest entries: "number kind name".
mapfile -t entries < <(sed -n 's/^[[:space:]]*\([0-9][0-9]*\)[[:space:]]\{1,\}\([^,]*\),\(.*[^[:space:]]\)[[:space:]]*$/\1 \2 \3/p' "$manifest")
# The folder of each destination kind. The kinds and where they go are those of the table
# kDestinationKinds in app/Payload.h, the write-out's own; a kind added there is added here (and
# to the folder names of the report below).
folder_of() {
    case "$1" in
        app) echo "$app_dir" ;;
        sys) echo "$sys_dir" ;;
        win) echo "$win_dir" ;;
    esac
}

# --- the sample installation: Bramble 2.1.1 (Bramble.exe 2.1.0.1, no PackVer.dat) -------------
rm -rf "$app_dir" "$boxes"
for entry in "${entries[@]}"; do
    read -r _ kind name <<<"$entry"
    [ "$kind" = app ] || rm -f "$(folder_of "$kind")/$name"
done
mkdir -p "$app_dir" "$sys_dir"
cp "$installed_bramble" "$app_dir/Bramble.exe"
# The old server: the sample server with bytes after its image (which the loader ignores), so
# that it runs and still differs from the new one.
{ cat "$payload/BmSvr.exe"; printf 'old release'; } >"$app_dir/BmSvr.exe"
old_file() {  # an old release file of about three quarters of the new one's size
    local size
    size=$(stat -c %s "$payload/$2")
    { yes "old $2 of Bramble 2.1.1" || true; } | head -c $((size * 3 / 4)) >"$1/$2"
}
for name in Hushgate.exe Lintwick.exe Corvane.exe Pellory.exe Saltmere.exe TsFetch.exe Dunmarrow.exe Bramble.hlp; do
    old_file "$app_dir" "$name"
done
old_file "$sys_dir" Quarnel.dll
cp "$payload/Wyndle.ocx" "$sys_dir/Wyndle.ocx"   # already the release's file
# Kestrune.ocx, Bramble Veil.scr and PackVer.dat are not there yet.
wine64 reg add "$app_paths" /ve /d "${app_win}Bramble.exe" /f /reg:32 >/dev/null 2>&1

# Every file the run may touch: the installation folder and the package's system/Windows files.
watched_files() {
    find "$app_dir" -maxdepth 1 -type f -printf '%f\n' | sed "s|^|app |"
    for entry in "${entries[@]}"; do
        read -r _ kind name <<<"$entry"
        [ "$kind" = app ] || echo "$kind $name"
    done
}
declare -A size_before sum_before
snapshot_before() {
    local kind name path
    while read -r kind name; do
        path="$(folder_of "$kind")/$name"
        if [ -f "$path" ]; then
            size_before["$kind $name"]=$(stat -c %s "$path")
            sum_before["$kind $name"]=$(md5sum <"$path")
        fi
    done < <(watched_files)
}
snapshot_before

# --- the run -------------------------------------------------------------------------------------
wine64 "${app_win}BmSvr.exe" >/dev/null 2>&1 &
server_pid=$!
# Until its window "Bmsvr" is on the display (a minute at most: the machine may be busy).
deadline=$((SECONDS + 60))
until xwininfo -name Bmsvr >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$server_pid" 2>/dev/null; then
        echo "BmSvr.exe shows no window \"Bmsvr\": running without it" >&2
        break
    fi
    sleep 0.1
done

echo "Running: BrambleUpd.exe silent (64-bit twin, Wine prefix $WINEPREFIX)"
set +e
wine64 "$(windows_path "$clicker")" --start "$(windows_path "$boxes")" --limit 90000 "$(windows_path "$exe")" silent
code=$?
set -e
# Bramble is started again without being waited for. When the run says it was (exit code 0), its
# mark is waited for, a minute at most; the sample Bramble writes it whole under another name first.
if [ "$code" = 0 ]; then
    deadline=$((SECONDS + 60))
    until [ -f "$app_dir/Bramble.started" ] || [ $SECONDS -ge $deadline ]; do
        sleep 0.1
    done
fi

# --- the report ----------------------------------------------------------------------------------
echo
echo "Message boxes (acknowledged with OK):"
icon_name() {
    case "$1" in
        64) echo "information" ;; 48) echo "exclamation" ;; 16) echo "critical" ;; *) echo "none" ;;
    esac
}
n=0
if [ -f "$boxes" ]; then
    while IFS=$'\t' read -r title icon text; do
        n=$((n + 1))
        shown=$(printf '%s' "$text" | sed 's/\\r\\n/\n/g; s/\\n/\n/g; s/\\r//g; s/\\t/\t/g; s/\\\\/\\/g' |
                iconv -f WINDOWS-1252 -t UTF-8 | sed '2,$s/^/        /')
        printf '  %d. [%s, icon %s %s]\n        %s\n' "$n" "$title" "$icon" "($(icon_name "$icon"))" "$shown"
    done <"$boxes"
fi
[ "$n" -gt 0 ] || echo "  (none)"

case "$code" in
    0) meaning="upgraded" ;;
    1) meaning="the upgrade failed, nothing changed" ;;
    2) meaning="no installed Bramble found" ;;
    3) meaning="installed version too low" ;;
    4) meaning="installed version too high" ;;
    5) meaning="window closed without a run" ;;
    6) meaning="upgraded, Bramble not started again" ;;
    7) meaning="another upgrade was under way" ;;
    87) meaning="command line not understood" ;;
    101) meaning="did not end within the time limit: ended by the demo" ;;
    *) meaning="unexpected" ;;
esac
echo
echo "Exit code: $code ($meaning)"

echo
echo "Files (bytes before -> after):"
printf '  %-8s %-22s %10s   %10s   %s\n' folder file before after change
while read -r kind name; do
    path="$(folder_of "$kind")/$name"
    key="$kind $name"
    before="${size_before[$key]:--}"
    after="-"
    [ -f "$path" ] && after=$(stat -c %s "$path")
    if [ "$before" = - ] && [ "$after" = - ]; then
        change="absent"
    elif [ "$before" = - ]; then
        change="new"
    elif [ "$after" = - ]; then
        change="removed"
    elif [ "${sum_before[$key]}" = "$(md5sum <"$path")" ]; then
        change="unchanged"
    else
        change="replaced"
    fi
    [ "$name" = Bramble.started ] && change="$change (the mark of the restarted sample Bramble)"
    case "$kind" in app) where="install" ;; sys) where="system" ;; win) where="windows" ;; esac
    printf '  %-8s %-22s %10s   %10s   %s\n' "$where" "$name" "$before" "$after" "$change"
done < <(watched_files | sort -u -k1,1 -k2)
echo "  (install = $app_win, system = C:\\windows\\syswow64\\, windows = C:\\windows\\)"

echo
if kill -0 "$server_pid" 2>/dev/null; then
    echo "Bramble's server (BmSvr.exe, window \"Bmsvr\"): still running"
else
    echo "Bramble's server (BmSvr.exe, window \"Bmsvr\"): terminated"
fi
if [ -f "$app_dir/Bramble.started" ]; then
    echo "Bramble started again: yes, as $(head -n 1 "$app_dir/Bramble.started" | tr -d "\r")"
else
    echo "Bramble started again: no"
fi
