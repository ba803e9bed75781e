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

# The exposure that the running systemd rates the unit at: at most 2.0, and the
# figure README gives.
caseExposure() {
    local name=$1 line figure readme
    line=$(inside systemd-analyze security --no-pager "$(unitOf "$name")" 2>&1 | grep 'Overall exposure level')
    figure=$(printf '%s' "$line" | sed -n 's/.*: \([0-9.]*\) .*/\1/p')
    readme=$(sed -n 's/.*rates it \([0-9.]*\),.*/\1/p' "$source/README.md" | head -n 1)
    if [ -z "$figure" ] || ! awk -v f="$figure" 'BEGIN { exit !(f <= 2.0) }'; then
        fail "exposure" "systemd-analyze security: ${line:-no figure}, more than 2.0"
        return 1
    fi
    if [ "$figure" != "$readme" ]; then
        fail "exposure" "systemd-analyze security rates the running unit $figure, README says ${readme:-nothing}"
        return 1
    fi
    ok "exposure: $(printf '%s' "$line" | sed 's/^[^A-Za-z]*//'), as README says"
}

# enable --now returns with the show playing; systemctl status shows its line.
caseEnableNow() {
    local name=$1
    enableNow "enable --now ($name)" "$name" || return 1
    expect "enable --now ($name)" "$name" "not active once systemctl enable --now returned" \
        propIs "$name" ActiveState active || return 1
    expect "enable --now ($name)" "$name" "the switch was not switched" \
        waitFor 10 outletIs "$name" 1 1 || return 1
    local status
    statusShown() {
        status=$(inside systemctl status --no-pager "$(unitOf "$name")" | grep 'Status: ')
        printf '%s' "$status" | grep -q 'Status: "playing; switch answering since'
    }
    expect "enable --now ($name)" "$name" "systemctl status shows no status line \"playing; switch answering since ...\"" \
        waitFor 5 statusShown || return 1
    ok "enable --now ($name): active and playing; systemctl status shows$(printf '%s' "$status" | sed 's/^ *Status://')"
}

goodTracks() { tracks 1,1 1; }

# A reload with a changed file: taken, outlet 2 comes on, the steps keep their anchor.
caseReloadGood() {
    local name=$1 pid from phase
    pid=$(prop "$name" MainPID)
    waitFor 10 switchOnsAfter "$name" 0 1
    phase=$(awk '$6 == "200" && $4 ~ /P60=1/ { split(substr($1, 12, 12), t, ":"); print t[1] * 3600 + t[2] * 60 + t[3]; exit }' "$G/sim-$name.log")
    show "$name" 9258 "$(goodTracks)" "--on-stop off"
    from=$(wc -l <"$G/sim-$name.log")
    local out
    if ! out=$(inside systemctl reload "$(unitOf "$name")" 2>&1); then
        failShow "reload, a good file" "$name" "systemctl reload failed: $out"
        return 1
    fi
    expect "reload, a good file" "$name" "outlet 2, now in the file, did not come on" \
        waitFor 10 outletIs "$name" 2 1 || return 1
    expect "reload, a good file" "$name" "the journal has no \"settings read again: ...; same anchor\"" \
        journalHas "$name" "settings read again: .*same anchor" || return 1
    waitFor 6 switchOnsAfter "$name" "$from" 2
    local late
    if ! late=$(onPhase "$name" 2 "$from" "$phase"); then
        failShow "reload, a good file" "$name" "outlet 1 left its anchor after the reload: ${late:-no switch-on after it}"
        return 1
    fi
    expect "reload, a good file" "$name" "the player was started again (process $pid, now $(prop "$name" MainPID))" \
        propIs "$name" MainPID "$pid" || return 1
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
    if ! inside systemctl status --no-pager -n 20 "$(unitOf "$name")" | grep -q -- "$reason"; then
        failShow "reload, a bad $what" "$name" "systemctl status does not show why (\"$reason\")"
        return 1
    fi
    if ! propIs "$name" ActiveState active || ! propIs "$name" MainPID "$pid"; then
        failShow "reload, a bad $what" "$name" "the show did not go on in the same process ($pid)"
        return 1
    fi
    expect "reload, a bad $what" "$name" "the switch took nothing more after the failed reload" \
        waitFor 5 takesMore "$name" "$before" || return 1
    ok "reload, a bad $what: fails, the show plays on in the same process; the reason in systemctl status and the journal: ${line#* * * * }"
}

# A player that stops (SIGSTOP) is killed by the watchdog and started again,
# and with --align it plays in phase.
caseWatchdog() {
    local name=$1 pid from
    waitFor 6 switchOnsAfter "$name" 0 2
    local late
    if ! late=$(onPhase "$name" 2 0 0); then
        failShow "watchdog" "$name" "with --align 2 outlet 1 came on off its instant before the stop: ${late:-never}"
        return 1
    fi
    pid=$(prop "$name" MainPID)
    inside systemctl kill --kill-who=main -s SIGSTOP "$(unitOf "$name")"
    from=$(wc -l <"$G/sim-$name.log")
    restarted() { ! propIs "$name" MainPID "$pid" && ! propIs "$name" MainPID 0 && propIs "$name" ActiveState active; }
    expect "watchdog" "$name" "a stopped player was not started again within 40 s" \
        waitFor 40 restarted || return 1
    local timeout
    timeout=$(journalOf "$name" -o cat | grep -m 1 'Watchdog timeout')
    if [ -z "$timeout" ]; then
        failShow "watchdog" "$name" "started again, but not by the watchdog"
        return 1
    fi
    waitFor 6 switchOnsAfter "$name" "$from" 2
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
    expect "$how with --on-stop off" "$name" "the unit did not end cleanly" \
        propIs "$name" Result success || return 1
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
        caseExposure window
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

# --- clock: --wait-clock under the unit's hardening ------------------------------

# The container's kernel is this machine's: whether its clock is synchronised is
# the kernel's (adjtimex), the same in every container, and the test leaves it as
# it is. timedatectl in the container says which it is; the player must agree.
group_clock() {
    boot && installPackage || return 1
    local synced
    synced=$(inside timedatectl show -p NTPSynchronized --value 2>&1)
    show waitlong 9258 "$(tracks 1,1)" "--schedule 00:00-23:59 --wait-clock 120"
    # The issue's window above; the whole day, midnight's minute too, here.
    show waitshort 9260 "$(tracks 1,1)" "--schedule 00:00-12:00 --schedule 12:00-00:00 --wait-clock 4"
    show dusk 9262 "$(tracks 1,1)" "--location 52.52,13.40 --schedule dusk-dawn --schedule dawn-dusk --wait-clock 120"
    local name
    for name in waitlong waitshort dusk; do
        switchOn "$name" "$(sed -n 's/^Address=127.0.0.1://p' "$G/merged/srv/lumistep/$name/Lumistep.ini")" || return 1
        enableNow "--wait-clock ($name)" "$name"
    done
    case $synced in
    no)
        say "the clock is not synchronised here (timedatectl: NTPSynchronized=no): the player must wait"
        caseClockWaits waitlong "--wait-clock 120, a whole day's window"
        caseClockWaits dusk "--wait-clock 120, a dusk schedule"
        caseClockGivesUp waitshort
        say "not run here: --wait-clock with a synchronised clock (the kernel's clock, which every container shares, is not synchronised, and the test does not change it; the group vmclock tries it in a virtual machine)"
        ;;
    yes)
        say "the clock is synchronised here (timedatectl: NTPSynchronized=yes): the player must not wait"
        local n
        for n in waitlong dusk waitshort; do caseClockSynchronised "$n"; done
        say "not run here: --wait-clock with an unsynchronised clock (the kernel's clock, which every container shares, is synchronised, and the test does not change it)"
        ;;
    *)
        fail "--wait-clock" "timedatectl cannot say whether the clock is synchronised: $synced"
        ;;
    esac
}

# noSyscallDeath NAME: the player was never killed by the system call filter nor restarted.
noSyscallDeath() {
    ! journalOf "$1" -o cat | grep -q 'status=31/SYS' && propIs "$1" NRestarts 0
}

caseClockWaits() {
    local name=$1 what=$2 pid
    pid=$(prop "$name" MainPID)
    expect "$what" "$name" "the player does not say that it waits for the clock" \
        waitFor 10 journalHas "$name" "waiting up to 120 s for the clock to be synchronised" || return 1
    expect "$what" "$name" "the status line does not say that it waits" \
        waitFor 10 statusHas "$name" "waiting" || return 1
    if ! noSyscallDeath "$name" || ! propIs "$name" MainPID "$pid"; then
        failShow "$what" "$name" "the player was killed or started again"
        return 1
    fi
    if [ "$(taken "$name")" -ne 0 ]; then
        failShow "$what" "$name" "the switch was switched while the clock was not synchronised"
        return 1
    fi
    ok "$what, clock not synchronised: waits in the same process; the journal: $(journalOf "$name" -o cat -g 'waiting up to' -n 1); status \"$(prop "$name" StatusText)\""
}

caseClockGivesUp() {
    local name=$1
    expect "--wait-clock 4" "$name" "the player did not give up waiting after 4 s and say so" \
        waitFor 15 journalHas "$name" "still not synchronised after 4 s; playing by the clock it has" || return 1
    if ! waitFor 10 outletIs "$name" 1 1 || ! noSyscallDeath "$name"; then
        failShow "--wait-clock 4" "$name" "the show did not play after the wait"
        return 1
    fi
    ok "--wait-clock 4, clock not synchronised: $(journalOf "$name" -o cat -g 'still not synchronised' -n 1 | cut -c1-80)..., then plays"
}

caseClockSynchronised() {
    local name=$1
    if ! waitFor 10 outletIs "$name" 1 1 || journalHas "$name" "waiting up to" || ! noSyscallDeath "$name"; then
        failShow "--wait-clock ($name), clock synchronised" "$name" "the show did not play at once"
        return 1
    fi
    ok "--wait-clock ($name), clock synchronised: plays at once; status \"$(prop "$name" StatusText)\""
}

# --- refused: a system call filter that refuses the clock's read ------------------

# In a container whose manager refuses adjtimex (nspawn's own filter), the
# player cannot ask whether the clock is synchronised: it says why once and
# plays at once, never killed and never restarted.
group_refused() {
    REFUSE_ADJTIMEX=1 boot && installPackage || return 1
    show refused 9258 "$(tracks 1,1)" "--schedule 00:00-23:59 --wait-clock 120"
    switchOn refused 9258 || return 1
    enableNow "--wait-clock, adjtimex refused" refused || return 1
    expect "--wait-clock, adjtimex refused" refused "the player does not say that it cannot tell" \
        waitFor 10 journalHas refused "cannot tell whether the clock is synchronised (adjtimex: Operation not permitted); playing by the clock it has" || return 1
    expect "--wait-clock, adjtimex refused" refused "the show does not play at once, or was restarted" \
        waitFor 10 outletIs refused 1 1 || return 1
    expect "--wait-clock, adjtimex refused" refused "the player was killed or started again" \
        noSyscallDeath refused || return 1
    ok "--wait-clock 120, adjtimex refused by the container: plays at once, not restarted; the journal: $(journalOf refused -o cat -g 'cannot tell' -n 1 | cut -c1-90)..."
}

# --- access: the folder's group, a folder it cannot read, credentials, the page ---

# dropIn NAME LINE...: a drop-in for the show's unit, as systemctl edit writes it.
dropIn() {
    local name=$1 dir
    shift
    dir=$G/merged/etc/systemd/system/$(unitOf "$name").d
    mkdir -p "$dir"
    printf '[Service]\n' >"$dir/override.conf"
    printf '%s\n' "$@" >>"$dir/override.conf"
}

secret() { # NAME TEXT: a root-only file in /etc/lumistep, as README makes it
    install -d -m 700 "$G/merged/etc/lumistep"
    install -m 600 /dev/null "$G/merged/etc/lumistep/$1"
    printf '%s\n' "$2" >"$G/merged/etc/lumistep/$1"
}

group_access() {
    boot && installPackage || return 1
    inside groupadd --system lumistep
    # README's set-up: the folder the group's, nothing for others; the switch's
    # password only in a credential (the file's is wrong).
    show grouped 9258 "$(tracks 1,1)" "" "Password=not-the-switch-password"
    inside chown -R root:lumistep /srv/lumistep/grouped
    inside chmod 2750 /srv/lumistep/grouped
    inside chmod 640 /srv/lumistep/grouped/Lumistep.ini /srv/lumistep/grouped/lumistep-player.conf
    secret grouped.password "switch password 7"
    dropIn grouped "SupplementaryGroups=lumistep" "LoadCredential=password:/etc/lumistep/grouped.password"
    switchOn grouped 9258 --password "switch password 7" || return 1
    # The same, but without the group: the player cannot read it.
    show closed 9260 "$(tracks 1,1)"
    inside chmod 750 /srv/lumistep/closed
    switchOn closed 9260 || return 1
    # The page on every address, its password a credential.
    show paged 9262 "$(tracks 1,1)" "--http 0.0.0.0:8080"
    secret http-password "page password 9"
    dropIn paged "LoadCredential=http-password:/etc/lumistep/http-password"
    switchOn paged 9262 || return 1
    inside systemctl daemon-reload

    caseGroupAndCredential grouped
    caseUnreadable closed
    casePage paged
}

caseGroupAndCredential() {
    local name=$1 out
    enableNow "a folder of the service's group, the switch's password a credential" "$name" || return 1
    expect "the switch's password a credential, at start" "$name" "the switch took no command (the password?)" \
        waitFor 10 outletIs "$name" 1 1 || return 1
    ok "a folder readable only through SupplementaryGroups=, the switch's password a credential: plays, the switch takes it"
    local since line
    since=$(now)
    # What the reload's check says of the password, whether the reload then
    # succeeds or not.
    out=$(inside systemctl reload "$(unitOf "$name")" 2>&1)
    local reloaded=$?
    line=$(journalSince "$name" "$since" | grep -m 1 'password from')
    if ! printf '%s' "$line" | grep -q 'password from the credential'; then
        failShow "the switch's password a credential, at reload" "$name" "the reload's check does not see the credential: ${line:-no line on the password}"
        return 1
    fi
    if [ "$reloaded" -ne 0 ]; then
        failShow "the switch's password a credential, at reload" "$name" "systemctl reload failed: $out"
        return 1
    fi
    ok "the switch's password a credential, at reload: ${line#* * * * * }"
}

caseUnreadable() {
    local name=$1 out
    if out=$(inside systemctl enable --now "$(unitOf "$name")" 2>&1); then
        failShow "a folder it cannot read" "$name" "systemctl enable --now succeeded"
        return 1
    fi
    expect "a folder it cannot read" "$name" "the unit is not failed (restarting?)" \
        waitFor 10 propIs "$name" ActiveState failed || return 1
    if ! propIs "$name" ExecMainStatus 2 || ! propIs "$name" NRestarts 0; then
        failShow "a folder it cannot read" "$name" "not exit status 2 without a restart"
        return 1
    fi
    local line
    line=$(journalOf "$name" -o cat | grep -m 1 'Permission denied')
    if [ -z "$line" ]; then
        failShow "a folder it cannot read" "$name" "the journal does not say why"
        return 1
    fi
    ok "a folder it cannot read: exit status 2, failed, no restart; the journal: $line"
}

# curlIn ARGS...: curl in the container's network, to its loopback only.
curlIn() { inNet curl -s --max-time 5 --noproxy '*' "$@"; }
pageAnswers() { [ "$(curlIn -o /dev/null -w '%{http_code}' http://127.0.0.1:8080/api/state)" = 401 ]; }

casePage() {
    local name=$1 out
    enableNow "the page's password a credential, at start" "$name" || return 1
    expect "the page's password a credential, at start" "$name" "the page on 0.0.0.0:8080 does not ask for a login" \
        waitFor 10 pageAnswers || return 1
    ok "the page's password a credential, at start: --http 0.0.0.0:8080 plays and asks for a login"
    local origin='Origin: http://127.0.0.1:8080' jar=$G/cookies wrong right state
    wrong=$(curlIn -o /dev/null -w '%{http_code}' -H "$origin" -c "$jar" --data-urlencode 'password=not it' http://127.0.0.1:8080/login)
    right=$(curlIn -o /dev/null -w '%{http_code}' -H "$origin" -c "$jar" --data-urlencode 'password=page password 9' http://127.0.0.1:8080/login)
    state=$(curlIn -b "$jar" http://127.0.0.1:8080/api/state)
    if [ "$right" != 303 ] || ! printf '%s' "$state" | grep -q '"phase\|"show'; then
        failShow "the page's login" "$name" "login with the credential's password: $right (wrong one: $wrong), then /api/state: $state"
        return 1
    fi
    ok "the page's login: wrong password $wrong, the credential's 303 with a session, /api/state then $(printf '%s' "$state" | cut -c1-60)..."
    if ! out=$(inside systemctl reload "$(unitOf "$name")" 2>&1); then
        failShow "the page's password a credential, at reload" "$name" "systemctl reload failed: $out"
        return 1
    fi
    ok "the page's password a credential, at reload: the check takes it, the reload succeeds"
}

# --- mqtt: the broker ---------------------------------------------------------------

group_mqtt() {
    boot && installPackage || return 1
    printf 'listener 1883 127.0.0.1\nallow_anonymous true\npersistence false\n' >"$G/mosquitto.conf"
    nsenter --net="/proc/$NET/ns/net" mosquitto -c "$G/mosquitto.conf" >"$G/mosquitto.log" 2>&1 &
    started "$!"
    brokerUp() { inNet mosquitto_pub -h 127.0.0.1 -t lumistep-test/up -m 1; }
    if ! waitFor 10 brokerUp; then
        fail "mqtt" "the broker did not start: $(cat "$G/mosquitto.log")"
        return 1
    fi
    nsenter --net="/proc/$NET/ns/net" mosquitto_sub -h 127.0.0.1 -v -t 'lumistep/#' >"$G/mqtt.log" 2>&1 &
    started "$!"
    show broker 9258 "$(tracks 1,1 1)" "--mqtt mqtt://127.0.0.1"
    switchOn broker 9258 || return 1
    enableNow "mqtt" broker || return 1
    # The show's id is the box's host name and the folder's (README's fleet
    # section), as the start line says.
    local id=""
    idSaid() {
        id=$(inside journalctl -u "$(unitOf broker)" -o cat | sed -n 's|^MQTT: the show is lumistep/\([^ ]*\) on .*|\1|p' | head -n 1)
        [ -n "$id" ]
    }
    expect "mqtt, the id" broker "no \"MQTT: the show is lumistep/ID\" in the journal" waitFor 10 idSaid || return 1
    case $id in
        *_broker) ok "mqtt, the id: $id, the host's and the folder's" ;;
        *) failShow "mqtt, the id" broker "the id $id does not end in the folder's name"; return 1 ;;
    esac
    published() { grep -qx "lumistep/$id/$1 $2" "$G/mqtt.log"; }
    expect "mqtt, online" broker "no lumistep/$id/availability online on the broker" \
        waitFor 10 published availability online || return 1
    ok "mqtt, online: lumistep/$id/availability online"
    waitFor 10 outletIs broker 2 1
    inNet mosquitto_pub -h 127.0.0.1 -q 1 -t "lumistep/$id/mode/set" -m off
    if ! waitFor 10 outletIs broker 2 0 || ! waitFor 10 published mode off; then
        failShow "mqtt, a command" broker "mode off: outlet 2 $(outlets broker), the broker: $(tail -n 5 "$G/mqtt.log")"
        return 1
    fi
    ok "mqtt, a command: mode/set off switched the outlets off ($(outlets broker)), mode off published"
    inside systemctl stop "$(unitOf broker)"
    expect "mqtt, offline at stop" broker "no availability offline after systemctl stop" \
        waitFor 10 published availability offline || return 1
    ok "mqtt, offline at stop: lumistep/$id/availability offline"
}

# --- powercut: the container killed in a window that has ended by the next boot ---

group_powercut() {
    boot && installPackage || return 1
    # A window from a minute ago to a whole minute at least 20 s from now (UTC,
    # the container's local time).
    local t start end
    t=$(date +%s)
    start=$(date -u -d "@$(( (t - 60) / 60 * 60 ))" +%H:%M)
    end=$(( (t + 20 + 59) / 60 * 60 ))
    show cut 9258 "$(tracks 3600)" "--schedule $start-$(date -u -d "@$end" +%H:%M)"
    switchOn cut 9258 || return 1
    enableNow "power cut" cut || return 1
    expect "power cut" cut "the window's show did not switch outlet 1 on" \
        waitFor 10 outletIs cut 1 1 || return 1
    # The power cut: the container's init and all in it killed at once.
    kill -KILL "$INIT"
    if ! waitFor 20 gone; then
        fail "power cut" "the container did not end when its init was killed"
        return 1
    fi
    past() { [ "$(date +%s)" -gt "$end" ]; }
    if ! outletIs cut 1 1 || ! waitFor 130 past; then
        fail "power cut" "outlet 1 was not left on by the cut, or the window's end did not come ($(outlets cut))"
        return 1
    fi
    boot || return 1
    expect "power cut" cut "after the next boot, past the window's end, outlet 1 is still on" \
        waitFor 20 outletIs cut 1 0 || return 1
    ok "power cut in the window $start-$(date -u -d "@$end" +%H:%M), booted again after its end: outlet 1 off; status \"$(prop cut StatusText)\""
}

# --- vmclock: --wait-clock as the clock becomes synchronised (a virtual machine) ---

# A container shares this machine's kernel, and so whether its clock is
# synchronised; a virtual machine has a kernel of its own, whose state the test
# may set as an NTP daemon would (adjtimex). In it: a show that waits for the
# clock goes on once the clock is synchronised, and one started then plays at once.
group_vmclock() {
    local show
    for show in early late; do
        mkdir -p "$G/merged/srv/lumistep/$show"
        printf '[9258]\nAddress=127.0.0.1:9\n%s' "$(tracks 1,1)" >"$G/merged/srv/lumistep/$show/Lumistep.ini"
        printf 'LUMISTEP_PLAYER_OPTIONS=--schedule 00:00-12:00 --schedule 12:00-00:00 --wait-clock 120\n' \
            >"$G/merged/srv/lumistep/$show/lumistep-player.conf"
    done
    # The machine's side of the cases: it says what it sees on its console, one
    # "lumistep-test: WORD ..." line each, then powers off.
    cat >"$G/merged/usr/local/sbin/lumistep-vm-test" <<'END'
#!/bin/sh
say() { echo "lumistep-test: $*" >/dev/ttyS0; }
unit() { echo "lumistep-player@srv-lumistep-$1.service"; }
# waitFor TENTHS COMMAND...: COMMAND every 0.1 s until it succeeds, at most TENTHS times.
waitFor() { n=$1; shift; until "$@" >/dev/null 2>&1; do n=$((n - 1)); [ "$n" -gt 0 ] || return 1; sleep 0.1; done; }
journalHas() { journalctl -u "$(unit "$1")" -o cat | grep -q -- "$2"; }
statusHas() { systemctl show -p StatusText --value "$(unit "$1")" | grep -q -- "$2"; }
line() { journalctl -u "$(unit "$1")" -o cat | grep -m 1 -- "$2"; }
say before "$(timedatectl show -p NTPSynchronized --value)"
systemctl start "$(unit early)"
waitFor 100 journalHas early "waiting up to 120 s" && say early-waits "$(line early 'waiting up to')"
adjtimex --status 0 --maxerror 0 --esterror 0
say after "$(timedatectl show -p NTPSynchronized --value)"
waitFor 100 journalHas early "the clock is synchronised" && say early-goes-on "$(line early 'the clock is synchronised')"
waitFor 100 statusHas early "^playing" && say early-status "$(systemctl show -p StatusText --value "$(unit early)")"
systemctl start "$(unit late)"
waitFor 100 statusHas late "^playing" && say late-status "$(systemctl show -p StatusText --value "$(unit late)")"
journalHas late "waiting up to" && say late-waited "$(line late 'waiting up to')"
say restarts "$(systemctl show -p NRestarts --value "$(unit early)") $(systemctl show -p NRestarts --value "$(unit late)")"
say end
systemctl poweroff
END
    chmod 755 "$G/merged/usr/local/sbin/lumistep-vm-test"
    printf '[Unit]\nDescription=Lumistep system test\nAfter=multi-user.target\n[Service]\nType=oneshot\nExecStart=/usr/local/sbin/lumistep-vm-test\n[Install]\nWantedBy=multi-user.target\n' \
        >"$G/merged/etc/systemd/system/lumistep-vm-test.service"
    mkdir -p "$G/merged/etc/systemd/system/multi-user.target.wants"
    ln -sf ../lumistep-vm-test.service "$G/merged/etc/systemd/system/multi-user.target.wants/lumistep-vm-test.service"
    bootVm 300 || return 1
    local console="its console's last lines:"
    if ! tr -d '\r' <"$G/console.log" | grep -qx 'lumistep-test: end'; then
        fail "vmclock" "the machine's test did not finish;" "$console" "$(tail -n 30 "$G/console.log")"
        return 1
    fi
    if [ "$(vmSaid before)" != no ] || [ -z "$(vmSaid early-waits)" ]; then
        fail "--wait-clock, the clock not yet synchronised (virtual machine)" "timedatectl: $(vmSaid before); the player: no line that it waits" \
            "$console" "$(tail -n 30 "$G/console.log")"
        return 1
    fi
    ok "--wait-clock 120 in a virtual machine, clock not synchronised (timedatectl: no): $(vmSaid early-waits)"
    if [ "$(vmSaid after)" != yes ] || [ -z "$(vmSaid early-goes-on)" ] || [ -z "$(vmSaid early-status)" ]; then
        fail "--wait-clock, the clock becomes synchronised (virtual machine)" "timedatectl: $(vmSaid after); the player: $(vmSaid early-goes-on)" \
            "$console" "$(tail -n 30 "$G/console.log")"
        return 1
    fi
    ok "--wait-clock 120, the clock synchronised while it waits (timedatectl: yes): $(vmSaid early-goes-on | cut -c1-60)...; status \"$(vmSaid early-status)\""
    if [ -z "$(vmSaid late-status)" ] || [ -n "$(vmSaid late-waited)" ] || [ "$(vmSaid restarts)" != "0 0" ]; then
        fail "--wait-clock, a synchronised clock (virtual machine)" "status: $(vmSaid late-status); waited: $(vmSaid late-waited); restarts $(vmSaid restarts)" \
            "$console" "$(tail -n 30 "$G/console.log")"
        return 1
    fi
    ok "--wait-clock 120, started with the clock synchronised: plays at once, no wait; status \"$(vmSaid late-status)\"; restarts $(vmSaid restarts)"
}
