# The apt sources the project adds (bookworm-backports, deb-src), derived from
# this machine's own entries in /etc/apt, so that they reach the same mirror with
# the same signing key and the project names no host of its own. Sourced, not run.

# apt_machine_entries: one line "URI SUITE COMPONENTS... [signed-by=KEY]" per
# suite of each enabled "deb" entry of this machine, from one-line (.list) and
# deb822 (.sources) files alike; a line without a key names none. (The
# functions' own variables start with "apt", to leave the caller's alone.)
apt_machine_entries() {
    for aptFile in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$aptFile" ] || continue
        case $aptFile in */lumistep-*) continue ;; esac
        awk '$1 == "deb" {
                 key = ""; i = 2
                 if ($i ~ /^\[/) {
                     for (;; i++) {
                         option = $i; gsub(/[][]/, "", option)
                         if (option ~ /^signed-by=/) key = option
                         if ($i ~ /\]$/) break
                     }
                     i++
                 }
                 line = $i " " $(i + 1)
                 for (j = i + 2; j <= NF && $j !~ /^#/; j++) line = line " " $j
                 print line (key == "" ? "" : " " key)
             }' "$aptFile"
    done
    for aptFile in /etc/apt/sources.list.d/*.sources; do
        [ -f "$aptFile" ] || continue
        # What the project added itself is derived, not the machine's own.
        case $aptFile in */lumistep-*) continue ;; esac
        awk 'function flush(   u, s) {
                 if (types ~ / deb / && enabled != "no")
                     for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++)
                         print uris[u], suites[s], components (key == "" ? "" : " signed-by=" key)
                 types = ""; enabled = ""; components = ""; key = ""; nu = 0; ns = 0
             }
             /^[ \t]*$/ { flush(); next }
             /^#/ { next }
             tolower($1) == "types:" { types = " "; for (i = 2; i <= NF; i++) types = types $i " " }
             tolower($1) == "enabled:" { enabled = tolower($2) }
             tolower($1) == "uris:" { for (i = 2; i <= NF; i++) uris[++nu] = $i }
             tolower($1) == "suites:" { for (i = 2; i <= NF; i++) suites[++ns] = $i }
             tolower($1) == "components:" { components = $2; for (i = 3; i <= NF; i++) components = components " " $i }
             tolower($1) == "signed-by:" { key = $2 }
             END { flush() }' "$aptFile"
    done
}

# apt_derived_sources TYPES [SUITE]: deb822 stanzas of this machine's entries
# again with Types TYPES ("deb", "deb-src" or both). With SUITE, only the
# entries of the release's own suite (e.g. bookworm), with the suite SUITE in its
# place (bookworm-backports); without, every entry with its own suite. Prints
# nothing when the machine has no such entry.
apt_derived_sources() {
    aptTypes=$1
    aptSuite=${2:-}
    aptRelease=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    apt_machine_entries | awk -v types="$aptTypes" -v suite="$aptSuite" -v release="$aptRelease" '
        suite != "" && $2 != release { next }
        {
            key = ""; components = ""
            for (i = 3; i <= NF; i++) {
                if ($i ~ /^signed-by=/) key = substr($i, 11)
                else components = components (components == "" ? "" : " ") $i
            }
            stanza = "Types: " types "\nURIs: " $1 "\nSuites: " (suite != "" ? suite : $2) "\nComponents: " components
            if (key != "") stanza = stanza "\nSigned-By: " key
            if (!(stanza in seen)) { seen[stanza] = 1; printf "%s%s\n", (n++ ? "\n" : ""), stanza }
        }'
}

# apt_add_derived_source FILE TYPES [SUITE]: writes apt_derived_sources' stanzas
# to /etc/apt/sources.list.d/FILE.sources unless it holds them already; fails
# when the machine has no entry to derive them from. Prints "added" when it
# wrote the file (apt must then update). As root, or with $sudo set to sudo.
apt_add_derived_source() {
    aptTarget=/etc/apt/sources.list.d/$1.sources
    aptStanzas=$(apt_derived_sources "$2" "${3:-}")
    if [ -z "$aptStanzas" ]; then
        echo "apt-sources: no \"deb\" entry in /etc/apt to derive $1 from" >&2
        return 1
    fi
    if [ -f "$aptTarget" ] && [ "$(cat "$aptTarget")" = "$aptStanzas" ]; then
        return 0
    fi
    printf '%s\n' "$aptStanzas" | ${sudo:-} tee "$aptTarget" >/dev/null
    echo added
}

# debian_mirror SUITE: the first mirror that serves SUITE (empty when none
# does), for the clean roots that packaging/measure-footprint and the system
# test bootstrap.
debian_mirror() {
    apt_machine_entries | awk -v s="$1" '$2 == s { print $1; exit }'
}

# debian_root_sources SUITE: the sources.list of a root that sees the same
# suites of Debian as this system (its point release, updates and security
# fixes), so that a package's versioned dependencies hold there.
debian_root_sources() {
    apt_machine_entries | awk -v s="$1" '$2 == s || $2 == s "-updates" || $2 == s "-security" { print "deb " $1 " " $2 " main" }' | sort -u
}
