# Shared by the scripts that add an apt source (deb-src for Debian's source
# packages, bookworm-backports); sourced, not run. A source the project adds is
# derived from the machine's own Debian entries, so it reaches the same mirror
# with the same key and no host name is written here.

# derive_apt_source TYPES [SUITE_SUFFIX]: prints deb822 stanzas made from the
# machine's entries in /etc/apt/sources.list.d/*.sources whose Types has "deb":
# the same URIs, Suites, Components and Signed-By, with Types set to TYPES. With
# SUITE_SUFFIX (e.g. "-backports") only the stanzas that name a release itself
# (a suite without a "-") are kept, and Suites becomes that release plus the
# suffix. Comments and the other stanzas' fields are left out, and so are the
# sources this project added itself (lumistep-*.sources).
derive_apt_source() {
    for f in /etc/apt/sources.list.d/*.sources; do
        case "$f" in */lumistep-*) ;; *) [ -f "$f" ] && cat "$f" && echo ;; esac
    done | awk -v types="$1" -v suffix="${2:-}" '
        function flush() {
            if (isdeb && uris != "") {
                out = ""
                n = split(suites, s, " ")
                for (i = 1; i <= n; i++) {
                    if (suffix == "") out = out " " s[i]
                    else if (s[i] !~ /-/) out = out " " s[i] suffix
                }
                if (out != "") {
                    print "Types: " types
                    print "URIs: " uris
                    print "Suites:" out
                    print "Components: " comps
                    if (key != "") print "Signed-By: " key
                    print ""
                }
            }
            isdeb = 0; uris = ""; suites = ""; comps = ""; key = ""
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        {
            field = $1; sub(/:$/, "", field); $1 = ""; sub(/^ +/, "")
            if (field == "Types") { n = split($0, t, " "); for (i = 1; i <= n; i++) if (t[i] == "deb") isdeb = 1 }
            else if (field == "URIs") uris = $0
            else if (field == "Suites") suites = $0
            else if (field == "Components") comps = $0
            else if (field == "Signed-By") key = $0
        }
        END { flush() }
    '
}

# add_apt_source NAME TYPES [SUITE_SUFFIX]: writes what derive_apt_source prints
# to /etc/apt/sources.list.d/lumistep-NAME.sources and updates apt's lists when
# the file is new or changed. Needs root.
add_apt_source() {
    file=/etc/apt/sources.list.d/lumistep-$1.sources
    text=$(derive_apt_source "$2" "${3:-}")
    if [ -z "$text" ]; then
        echo "add_apt_source: no Debian entry in /etc/apt/sources.list.d/*.sources to derive $1 from" >&2
        return 1
    fi
    if [ -f "$file" ] && [ "$(cat "$file")" = "$text" ]; then
        return 0
    fi
    printf '%s\n' "$text" >"$file"
    env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq
}
