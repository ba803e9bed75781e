# Shared by the scripts that run the Windows programs under wine (make-windows,
# check-windows-run); sourced, not run. Every build has a wine prefix of its
# own, and wine runs where it has no way out: a network namespace with only the
# loopback up.

WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# wine_environment PREFIX [FOLDER...]: exports what wine needs: the prefix (made
# by wine_prepare), the folders where Windows looks for DLLs after the
# program's own (Qt's and the compiler's runtime, for the tests; none for the
# zip, which must hold them all), no debug chatter, no offer to install Mono
# or Gecko, which nothing here uses, and no menu entries on the Linux desktop
# for what an installer puts into the Start menu.
wine_environment() {
    export WINEPREFIX="$1"
    # Wine links the prefix's Documents, Desktop, ... to the home folder: one of
    # the prefix's own keeps what the programs and installers write there apart
    # from the user's files. Its server's folder goes to TMPDIR and stays there:
    # in the prefix too.
    export HOME="$1/home"
    export TMPDIR="$1/tmp"
    mkdir -p "$HOME" "$TMPDIR"
    shift
    WINEPATH=
    for folder in "$@"; do
        WINEPATH="$WINEPATH${WINEPATH:+;}$(winepath_of "$folder")"
    done
    export WINEPATH
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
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

# wine_prepare FONTS: makes the prefix in $WINEPREFIX (wine's first start, some
# seconds), unless it was made the same way before, and points Qt's offscreen
# platform at the fonts in the folder FONTS: wine passes no QT_* variable on
# from Linux, but sets those of the prefix's HKCU\Environment in every program
# it starts.
wine_prepare() {
    fonts=$(winepath_of "$1")
    stamp="home=$HOME fonts=$fonts"
    [ "$(cat "$WINEPREFIX/lumistep.prepared" 2>/dev/null)" != "$stamp" ] || return 0
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX" "$HOME" "$TMPDIR"
    wine_isolated "$WINE64" wineboot -i >/dev/null 2>&1 || return 1
    wine_isolated "$WINE64" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /t REG_SZ /d "$fonts" /f \
        >/dev/null 2>&1 || return 1
    printf '%s' "$stamp" >"$WINEPREFIX/lumistep.prepared"
}

# wait_until SECONDS COMMAND...: true as soon as COMMAND is (looking every tenth
# of a second), false when it is not after SECONDS.
wait_until() {
    limit=$(( $(date +%s) + $1 )); shift
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$limit" ] || return 1
        sleep 0.1
    done
}
