# Shared by the scripts that run the Windows programs under wine (make-windows,
# check-windows-window); sourced, not run. Every build has a wine prefix of its
# own, and wine runs where it has no way out: a network namespace with only the
# loopback up.

WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# wine_environment PREFIX QT: exports what wine needs to run the programs and
# tests built against the Qt for Windows in QT: the prefix (made by
# wine_prepare), the DLLs' folders (Qt's and the compiler's runtime), no debug
# chatter, and no offer to install Mono or Gecko, which nothing here uses.
wine_environment() {
    export WINEPREFIX="$1"
    export WINEPATH="$(winepath_of "$2/bin");$(winepath_of "$(mingw_runtime_dir)");$(winepath_of /usr/x86_64-w64-mingw32/lib)"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
}

# winepath_of PATH: the Windows name of a Linux path (wine's Z: drive is /).
winepath_of() {
    printf 'Z:%s' "$1" | tr / '\\'
}

# mingw_runtime_dir: the folder of the compiler's own DLLs (libstdc++, libgcc).
mingw_runtime_dir() {
    dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)"
}

# wine_isolated COMMAND...: runs COMMAND in a network namespace of its own with
# only the loopback up, so that wine and what it runs reach 127.0.0.1 and
# nothing else. The prefix's wine server ends with it.
wine_isolated() {
    unshare -n sh -c '
        ip link set lo up || exit 1
        "$@"; status=$?
        '"$WINESERVER"' -k 2>/dev/null
        '"$WINESERVER"' -w 2>/dev/null
        exit $status' wine-isolated "$@"
}

# wine_prepare FONTS: makes the prefix in $WINEPREFIX once (wine's first start,
# some seconds) and points Qt's offscreen platform at the fonts in the folder
# FONTS: wine passes no QT_* variable on from Linux, but sets those of the
# prefix's HKCU\Environment in every program it starts.
wine_prepare() {
    if [ ! -f "$WINEPREFIX/lumistep.prepared" ]; then
        mkdir -p "$WINEPREFIX"
        wine_isolated "$WINE64" wineboot -i >/dev/null 2>&1 || return 1
    fi
    fonts=$(winepath_of "$1")
    if [ "$(cat "$WINEPREFIX/lumistep.prepared" 2>/dev/null)" != "$fonts" ]; then
        wine_isolated "$WINE64" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /t REG_SZ /d "$fonts" /f \
            >/dev/null 2>&1 || return 1
        printf '%s' "$fonts" >"$WINEPREFIX/lumistep.prepared"
    fi
}
