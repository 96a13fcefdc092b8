#!/usr/bin/env bash
# Makes the Wine prefix of the Windows tests once per machine (64-bit only; no Mono, no Gecko).
# A crashing test program must fail at once, not wait in winedbg's crash dialog; windows are not
# left to a window manager (Xvfb has none, and waiting for one costs seconds per dialog); Wine's
# own fonts (fonts-wine) go into the prefix, so that dialogs get their real "MS Sans Serif".
#   SPINDROVE_WINEPREFIX   where the prefix lives (default $HOME/.cache/spindrove/wine)
set -euo pipefail

wine_dir=/usr/lib/wine
export WINEPREFIX=${SPINDROVE_WINEPREFIX:-$HOME/.cache/spindrove/wine}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

ready=$WINEPREFIX/.spindrove-ready-2 # bump when the settings below change
[[ -f $ready ]] && exit 0

echo "making the Wine prefix $WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$wine_dir/wine64" wineboot --init >/dev/null 2>&1
"$wine_dir/wine64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
"$wine_dir/wine64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
"$wine_dir/wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
"$wine_dir/wineserver" -w
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
touch "$ready"
