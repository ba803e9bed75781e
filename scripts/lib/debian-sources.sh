# The Debian mirror as this system's apt is configured, for the clean roots
# that packaging/measure-footprint and the system test bootstrap; sourced, not
# run. No mirror's name is written here: it comes from /etc/apt.

# debian_sources: one "URI SUITE" line per suite of each source, from one-line
# (.list) and deb822 (.sources) files alike.
debian_sources() {
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) while ($i !~ /\]$/) i++; if ($i ~ /^\[/ || $i ~ /\]$/) i++; print $i, $(i + 1) }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk 'function flush() { if (types ~ /(^| )deb( |$)/ && enabled != "no") for (u in uris) for (s in suites) print uris[u], suites[s]
                                types = ""; enabled = ""; split("", uris); split("", suites) }
             /^[ \t]*$/ { flush(); next }
             /^#/ { next }
             tolower($1) == "types:" { types = ""; for (i = 2; i <= NF; i++) types = types " " $i; types = types " " }
             tolower($1) == "enabled:" { enabled = tolower($2) }
             tolower($1) == "uris:" { for (i = 2; i <= NF; i++) uris[i] = $i }
             tolower($1) == "suites:" { for (i = 2; i <= NF; i++) suites[i] = $i }
             END { flush() }' "$file"
    done
}

# debian_mirror SUITE: the first mirror that serves SUITE (empty when none does).
debian_mirror() {
    debian_sources | awk -v s="$1" '$2 == s { print $1; exit }'
}

# debian_root_sources SUITE: the sources.list of a root that sees the same
# suites of Debian as this system (its point release, updates and security
# fixes), so that a package's versioned dependencies hold there.
debian_root_sources() {
    debian_sources | awk -v s="$1" '$2 == s || $2 == s "-updates" || $2 == s "-security" { print "deb " $1 " " $2 " main" }' | sort -u
}
