#!/usr/bin/env bash
# The Windows installer under Wine, as an administrator deploys it: a silent install puts both programs
# under Program Files with a Start menu entry and an entry in Apps & features; the installed programs
# start; a newer installer of the same product line replaces the installed one; a silent removal takes
# away everything it put there and leaves the user's settings history in place.
#
#   installer_test.sh MSI STAGE DISPLAY_FILE
# MSI: the installer that scripts/windows --package made; STAGE: the folder it was made from (the
# newer installer is made from it with wixl). Environment: WINEPREFIX, PELI_WINE64, PELI_WINESERVER,
# PELI_WINDOW_DRIVER. Wine's session is started on the X server of DISPLAY_FILE, for the window.
# The checks' functions are called through check(), which shellcheck does not follow.
# shellcheck disable=SC2317
set -euo pipefail
msi=$1 stage=$2 display_file=$3
wine=$PELI_WINE64
fail=0
check() {  # check WHAT COMMAND...
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}

"$PELI_WINESERVER" -k 2>/dev/null || true
"$PELI_WINESERVER" -w
DISPLAY=:$(cat "$display_file")
export DISPLAY
# The Wine user's folders: Program Files, the Start menu, the settings history.
drive=$WINEPREFIX/drive_c
folder="$drive/Program Files/Pelimorvant 3D"
history=$(find "$drive/users" -maxdepth 3 -path '*/AppData/Local' -type d | grep -v '/Public/' | head -n1)/pelimorvant/history
shortcut="Pelimorvant 3D Configuration Tool.lnk"
shortcut_path() { find "$drive" -name "$shortcut" -path '*Start Menu/Programs/*' 2>/dev/null | head -n1; }
version=$(sed -n 's/.*pelimorvant-\([0-9.]*\)-windows\.msi$/\1/p' <<<"$msi")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

installed_versions() {
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
        awk '/DisplayName .*Pelimorvant 3D Configuration Tool/ { mine = 1 } /^HKEY/ { mine = 0 }
             mine && /DisplayVersion/ { print $3 }'
}
shortcut_names_the_window() {
    # The link holds its target's path (in UTF-16 or the ANSI code page): the installed window.
    local link
    link=$(shortcut_path)
    test -n "$link" && tr -d '\000' <"$link" | grep -q 'Pelimorvant 3D\\pelimorvant-config.exe'
}
cli_version() {
    "$wine" "$folder/pelimorvant-cli.exe" --version 2>/dev/null | tr -d '\r' | grep -qx "$1"
}
window_starts() {
    # The window driver starts the installed window, sees it come up, and ends it with its close box.
    local answers
    answers=$(printf 'close\nended\nquit\n' | "$wine" "$PELI_WINDOW_DRIVER" "C:\\Program Files\\Pelimorvant 3D\\pelimorvant-config.exe" 2>/dev/null | tr -d '\r')
    grep -qx ready <<<"$answers"
}

test -n "$version" || { echo "FAIL no version in the installer's name $msi"; exit 1; }
mkdir -p "$history"
echo '{}' >"$history/kept-before.json"

check "a silent install ends with exit code 0" "$wine" msiexec /i "Z:$msi" /qn
check "both programs and the README are under Program Files" \
    test -f "$folder/pelimorvant-config.exe" -a -f "$folder/pelimorvant-cli.exe" -a -f "$folder/README.txt"
check "the Start menu has the window's entry" shortcut_names_the_window
check "Apps & features lists it once, at $version" test "$(installed_versions)" = "$version"
check "the installed command-line program runs" cli_version "$version"
check "the installed window starts" window_starts

# A newer installer of the same product line (the same upgrade code), made from the same files.
newer=${version%.*}.$((${version##*.} + 1))
cp -r "$stage" "$work/stage"
(cd "$work/stage" && wixl -a x64 -D Version="$newer" -o "$work/newer.msi" pelimorvant.wxs)
check "the newer installer installs silently" "$wine" msiexec /i "Z:$work/newer.msi" /qn
check "it has replaced the older one: Apps & features lists $newer alone" test "$(installed_versions)" = "$newer"

check "a silent removal ends with exit code 0" "$wine" msiexec /x "Z:$work/newer.msi" /qn
check "the programs are gone" test ! -e "$folder/pelimorvant-config.exe" -a ! -e "$folder/pelimorvant-cli.exe"
check "the Start menu entry is gone" test -z "$(shortcut_path)"
check "Apps & features no longer lists it" test -z "$(installed_versions)"
check "the user's settings history is left in place" test -f "$history/kept-before.json"
rm -f "$history/kept-before.json"
"$PELI_WINESERVER" -k 2>/dev/null || true
exit $fail
