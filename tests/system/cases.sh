# The system test's cases, one function per group of cases, each group in a
# container of its own; sourced by player-under-systemd, which gives the helpers
# (boot, show, switchOn, inside, waitFor, ok, fail, ...).

# --- service: the unit's life ---------------------------------------------------

# The programs the unit runs (ExecStart=, ExecReload=, ...) are all there on a
# minimal Debian 12 with the package and its dependencies.
caseUnitProgramsInstalled() {
    local missing="" path
    for path in $(sed -n 's/^Exec[A-Za-z]*=[-+!@:]*\(\/[^ ]*\).*/\1/p' "$G/merged/usr/lib/systemd/system/lumistep-player@.service" | sort -u); do
        [ -e "$G/merged$path" ] || [ -L "$G/merged$path" ] || missing="$missing $path"
    done
    if [ -n "$missing" ]; then
        fail "the unit's programs" "the unit runs$missing, which neither the package nor its dependencies install" \
            "(the package depends on: $(dpkg-deb -f "$package" Depends))"
    else
        ok "the unit's programs: every one it runs comes with the package and its dependencies"
    fi
}

# enable --now returns with the show playing; systemctl status shows its line.
caseEnableNow() {
    local name=$1
    enableNow "enable --now ($name)" "$name" || return 1
    if ! propIs "$name" ActiveState active; then
        failShow "enable --now ($name)" "$name" "not active once systemctl enable --now returned"
        return 1
    fi
    if ! waitFor 10 outletIs "$name" 1 1; then
        failShow "enable --now ($name)" "$name" "the switch was not switched (its log: $(tail -n 3 "$G/sim-$name.log"))"
        return 1
    fi
    local status
    status=$(inside systemctl status --no-pager "$(unitOf "$name")" | grep 'Status: ')
    if ! printf '%s' "$status" | grep -q 'Status: "playing'; then
        failShow "enable --now ($name)" "$name" "systemctl status shows no status line \"playing ...\": $status"
        return 1
    fi
    ok "enable --now ($name): active and playing; systemctl status shows$(printf '%s' "$status" | sed 's/^ *Status://')"
}

goodTracks() { tracks 1,1 1; }

# A reload with a changed file: taken, outlet 2 comes on, the steps keep their anchor.
caseReloadGood() {
    local name=$1 pid from phase
    pid=$(prop "$name" MainPID)
    waitFor 10 test "$(grep -c 'P60=1' "$G/sim-$name.log")" -ge 2
    phase=$(awk '$6 == "200" && $4 ~ /P60=1/ { split(substr($1, 12, 12), t, ":"); print t[1] * 3600 + t[2] * 60 + t[3]; exit }' "$G/sim-$name.log")
    show "$name" 9258 "$(goodTracks)" "--on-stop off"
    from=$(wc -l <"$G/sim-$name.log")
    local out
    if ! out=$(inside systemctl reload "$(unitOf "$name")" 2>&1); then
        failShow "reload, a good file" "$name" "systemctl reload failed: $out"
        return 1
    fi
    if ! waitFor 10 outletIs "$name" 2 1; then
        failShow "reload, a good file" "$name" "outlet 2, now in the file, did not come on"
        return 1
    fi
    if ! journalHas "$name" "settings read again: .*same anchor"; then
        failShow "reload, a good file" "$name" "the journal has no \"settings read again: ...; same anchor\""
        return 1
    fi
    waitFor 6 test "$(tail -n +"$((from + 1))" "$G/sim-$name.log" | grep -c 'P60=1')" -ge 2
    local late
    if ! late=$(onPhase "$name" 2 "$from" "$phase"); then
        failShow "reload, a good file" "$name" "outlet 1 left its anchor after the reload: ${late:-no switch-on after it}"
        return 1
    fi
    if ! propIs "$name" MainPID "$pid"; then
        failShow "reload, a good file" "$name" "the player was started again (process $pid, now $(prop "$name" MainPID))"
        return 1
    fi
    ok "reload, a good file: taken by the same process, outlet 2 on, outlet 1 on its anchor; $(journalOf "$name" -g 'settings read again' -n 1 -o cat)"
}

# A reload with a file or an option the player cannot take fails with the reason
# in the journal; the show plays on as it was.
caseReloadBad() {
    local name=$1 what=$2 reason=$3 pid since before out
    pid=$(prop "$name" MainPID)
    since=$(now)
    case $what in
    file) show "$name" 9258 "$(tracks 1,0 1)" "--on-stop off" ;;
    option) show "$name" 9258 "$(goodTracks)" "--on-stop off --bogus" ;;
    esac
    if out=$(inside systemctl reload "$(unitOf "$name")" 2>&1); then
        failShow "reload, a bad $what" "$name" "systemctl reload succeeded"
        show "$name" 9258 "$(goodTracks)" "--on-stop off"
        return 1
    fi
    before=$(taken "$name")
    show "$name" 9258 "$(goodTracks)" "--on-stop off"
    local line
    line=$(journalSince "$name" "$since" | grep -- "$reason" | head -n 1)
    if [ -z "$line" ]; then
        failShow "reload, a bad $what" "$name" "the journal does not say why (\"$reason\")"
        return 1
    fi
    if ! propIs "$name" ActiveState active || ! propIs "$name" MainPID "$pid"; then
        failShow "reload, a bad $what" "$name" "the show did not go on in the same process ($pid)"
        return 1
    fi
    if ! waitFor 5 takesMore "$name" "$before"; then
        failShow "reload, a bad $what" "$name" "the switch took nothing more after the failed reload"
        return 1
    fi
    ok "reload, a bad $what: fails ($(printf '%s' "$out" | head -n 1 | cut -c1-60)...), the show plays on; the journal: ${line#* * }"
}

# A player that stops (SIGSTOP) is killed by the watchdog and started again,
# and with --align it plays in phase.
caseWatchdog() {
    local name=$1 pid from
    waitFor 6 test "$(grep -c 'P60=1' "$G/sim-$name.log")" -ge 2
    local late
    if ! late=$(onPhase "$name" 2 0 0); then
        failShow "watchdog" "$name" "with --align 2 outlet 1 came on off its instant before the stop: ${late:-never}"
        return 1
    fi
    pid=$(prop "$name" MainPID)
    inside systemctl kill --kill-who=main -s SIGSTOP "$(unitOf "$name")"
    from=$(wc -l <"$G/sim-$name.log")
    restarted() { ! propIs "$name" MainPID "$pid" && ! propIs "$name" MainPID 0 && propIs "$name" ActiveState active; }
    if ! waitFor 40 restarted; then
        failShow "watchdog" "$name" "a stopped player was not started again within 40 s"
        return 1
    fi
    local timeout
    timeout=$(journalOf "$name" -o cat | grep -m 1 'Watchdog timeout')
    if [ -z "$timeout" ]; then
        failShow "watchdog" "$name" "started again, but not by the watchdog"
        return 1
    fi
    waitFor 6 test "$(tail -n +"$((from + 1))" "$G/sim-$name.log" | grep -c 'P60=1')" -ge 2
    if ! late=$(onPhase "$name" 2 "$from" 0); then
        failShow "watchdog" "$name" "after the restart outlet 1 came on off its instant: ${late:-never}"
        return 1
    fi
    ok "watchdog: SIGSTOP, then \"$timeout\", restarts $(prop "$name" NRestarts), and every switch-on after it within 0.3 s of an even second (--align 2)"
}

# With --on-stop off the played outlets go off at systemctl stop and at a poweroff.
caseStopOff() {
    local name=$1 how=$2
    waitFor 10 outletIs "$name" 2 1
    case $how in
    stop) inside systemctl stop "$(unitOf "$name")" ;;
    poweroff) inside systemctl poweroff ;;
    esac
    allOff() { outletIs "$name" 1 0 && outletIs "$name" 2 0; }
    if [ "$how" = poweroff ]; then
        if ! waitFor 60 gone; then
            fail "$how with --on-stop off" "the container did not power off within 60 s"
            return 1
        fi
        if ! allOff; then
            fail "$how with --on-stop off" "the played outlets are not off after the poweroff: $(outlets "$name")" \
                "the switch's last requests:" "$(tail -n 4 "$G/sim-$name.log")"
            return 1
        fi
        ok "poweroff with --on-stop off: the container ended, the played outlets off ($(outlets "$name"))"
        return 0
    fi
    if ! waitFor 10 allOff || ! waitFor 10 propIs "$name" ActiveState inactive; then
        failShow "$how with --on-stop off" "$name" "the played outlets are not off: $(outlets "$name")"
        return 1
    fi
    if ! propIs "$name" Result success; then
        failShow "$how with --on-stop off" "$name" "the unit did not end cleanly"
        return 1
    fi
    ok "stop with --on-stop off: inactive, result success, the played outlets off ($(outlets "$name")); $(journalOf "$name" -o cat -g '^summary' -n 1)"
}

group_service() {
    boot && installPackage || return 1
    caseUnitProgramsInstalled
    show window 9258 "$(tracks 1,1)" "--on-stop off"
    switchOn window 9258 || return 1
    show aligned 9260 "$(tracks 1,1)" "--align 2"
    switchOn aligned 9260 || return 1
    caseEnableNow window && {
        caseReloadGood window
        caseReloadBad window file "track 1, step 2: the duration \"0\" is not a positive number"
        caseReloadBad window option "Unknown option 'bogus'"
        caseStopOff window stop
    }
    caseEnableNow aligned && caseWatchdog aligned
    if enableNow "poweroff with --on-stop off" window; then
        caseStopOff window poweroff
    fi
}
