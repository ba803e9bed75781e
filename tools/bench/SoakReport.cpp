// The soak's figures from what its processes left, and the table beside them.
#include "bench/BenchGoals.h"
#include "bench/SoakDriver.h"
#include "sequencer/SequenceText.h"

int TSoak::Report()
{
    // Under AddressSanitizer memory grows by design (freed blocks wait in its
    // quarantine) and everything runs slower: such figures are shown, not judged.
    const bool sanitized = !SanitizerRuntime().isEmpty();
    const auto judged = [&](const TGoal &goal) { return sanitized ? TGoal{goal.Text + ", not judged under AddressSanitizer", std::nullopt} : goal; };
    bool checked = true; // the goals --check holds the run to
    Figure(QStringLiteral("seed"), Seed, 0);
    Figure(QStringLiteral("soak_seconds"), static_cast<double>(Plan.EndMs) / 1000, 0);
    std::array<qint64, PhaseKindCount> byKind{};
    std::array<std::vector<TSwitchLogEntry>, 2> logs;
    for (int i : {0, 1}) {
        logs[i] = ReadSwitchLog(QString::fromUtf8(ReadAll(Sims[i].Path(".log"))));
        for (const TSwitchLogEntry &request : logs[i])
            ++byKind[static_cast<int>(PhaseAt(Sims[i].Ran, request.AtMs))];
        Figure("soak_requests_" + Programs[i].Name, static_cast<double>(logs[i].size()), 0);
    }
    Figure(QStringLiteral("soak_requests"), static_cast<double>(logs[0].size() + logs[1].size()), 0);
    QStringList table{"| Phase | Phases | Seconds | Requests (both switches) |", "|---|---|---|---|"};
    for (int k = 0; k < PhaseKindCount; ++k) {
        double seconds = 0;
        int count = 0;
        for (const TPhase &phase : Sims[0].Ran)
            if (static_cast<int>(phase.Kind) == k) {
                seconds += static_cast<double>(phase.EndMs - phase.StartMs) / 1000;
                ++count;
            }
        const QString name = PhaseName(static_cast<TPhaseKind>(k));
        table << QStringLiteral("| %1 | %2 | %3 | %4 |").arg(name).arg(count).arg(seconds, 0, 'f', 1).arg(byKind[k]);
        Figure("requests_" + QString(name).replace('-', '_'), static_cast<double>(byKind[k]), 0);
    }

    // What piled up in each program: memory over the second half, the rest
    // since the first minute.
    for (const TChild &program : Programs) {
        auto samples = ReadSeries(program.Path(".samples")), counts = ReadSeries(program.Path(".counts"));
        const QString &n = program.Name;
        const qint64 from = FStartMs + Plan.BaselineMs, end = FStartMs + Plan.EndMs;
        Figure(n + "_rss_growth_kb", Growth(samples["rss_kb"], FStartMs + Plan.HalfMs, end, true), 0, judged(SoakRssGrowthGoal));
        checked &= Figure(n + "_fd_growth", Growth(samples["fds"], from, end), 0, SoakNoneGoal);
        checked &= Figure(n + "_socket_fd_growth", Growth(samples["sockets"], from, end), 0, SoakNoneGoal);
        checked &= Figure(n + "_timer_count_growth", Growth(counts["timers"], from, end), 0, SoakNoneGoal);
        checked &= Figure(n + "_qsocket_growth", Growth(counts["sockets"], from, end), 0, SoakNoneGoal);
        Figure(n + "_qobject_growth", Growth(counts["qobjects"], from, end), 0, SoakNoneGoal);
    }

    double stallMax = NAN;
    qint64 stallAt = 0;
    int errorBoxes = 0;
    for (const QByteArray &line : ReadAll(Programs[0].Path(".out")).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        errorBoxes += fields.value(0) == "error-box";
        if (fields.value(0) == "late" && fields.size() == 3 && !(fields[2].toDouble() <= stallMax)) {
            stallMax = fields[2].toDouble();
            stallAt = fields[1].toLongLong();
        }
    }
    Figure(QStringLiteral("ui_stall_max_ms"), stallMax, 1, judged(UiStallGoal));
    FNotes << QStringLiteral("The window's longest stall came in a %1 phase.").arg(PhaseName(PhaseAt(Sims[0].Ran, stallAt)));
    Figure(QStringLiteral("window_error_boxes"), errorBoxes, 0, SoakNoneGoal);
    ReportPlayer(logs[1], table);

    // Stopped while the switch fails.
    Figure(QStringLiteral("window_exit_ms"), FExitMs[0], 0);
    Figure(QStringLiteral("player_exit_ms"), FExitMs[1], 0, PlayerExitGoal);
    FNotes << QStringLiteral("The programs were asked to end %1 s into a %2 phase.").arg(Seconds(ExitDelayMs), PhaseName(Plan.ExitKind));
    for (const TSim &sim : Sims)
        if (sim.CommandErrors > 0)
            FNotes << QStringLiteral("%1 refused %2 control commands.").arg(sim.Name).arg(sim.CommandErrors);
    int reports = 0, crashes = 0, hung = 0;
    for (const TChild *child : std::array<const TChild *, 4>{&Programs[0], &Programs[1], &Sims[0], &Sims[1]}) {
        reports += SanitizerReports(child->Path(".err"));
        crashes += static_cast<int>(child->Crashes.size());
        for (const QString &crash : child->Crashes)
            FNotes << "Crash: " + crash + '.';
        if (child->Hung && ++hung)
            FNotes << "Hung at exit: " + child->Name + '.';
    }
    checked &= Figure(QStringLiteral("crashes"), crashes, 0, SoakNoneGoal);
    checked &= Figure(QStringLiteral("sanitizer_reports"), reports, 0, SoakNoneGoal);
    checked &= Figure(QStringLiteral("hung_exits"), hung, 0, SoakNoneGoal);

    QStringList tracks;
    for (const std::vector<double> &track : Plan.Tracks)
        tracks << SequenceText(track, '.');
    table << "" << "Tracks (seconds per step): " + tracks.join(QStringLiteral("; "));
    for (const QString &note : FNotes) {
        table << "" << note;
        Say(note);
    }
    QFile file(Table);
    if (!Table.isEmpty() && (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write((table.join('\n') + '\n').toUtf8()) < 0))
        Say("cannot write " + Table);
    return Check && !checked ? 1 : 0;
}

// The player's step lateness and its recoveries.
void TSoak::ReportPlayer(const std::vector<TSwitchLogEntry> &requests, QStringList &table)
{
    const TPlayerLog said = ReadPlayerLog(QString::fromUtf8(ReadAll(Programs[1].Path(".out")) + '\n' + ReadAll(Programs[1].Path(".err"))));
    if (said.AnchorMs < 0)
        return void(FNotes << QStringLiteral("The player did not say its anchor: no step lateness or recovery figures."));
    const TSwitchTimeline timeline(requests, Sims[1].RestartsMs);
    const std::vector<TPhase> &ran = Sims[1].Ran;
    // Counted: the changes planned with the switch normal from the recovery
    // bound before them until the goal after them; the rest are the recovery's.
    // The stop at the end is no lateness.
    double lateMax = NAN;
    qint64 counted = 0, left = 0;
    QString worst;
    std::array<std::pair<qint64, double>, PhaseKindCount> byKind; // changes, latest that came
    byKind.fill({0, NAN});
    for (const TStepChange &change : StepChanges(Plan.Tracks, said.AnchorMs, said.AnchorMs + 1000, FStartMs + Plan.EndMs, timeline)) {
        auto &[changes, latest] = byKind[static_cast<int>(PhaseAt(ran, change.PlannedMs))];
        ++changes;
        if (!change.Missed)
            latest = std::fmax(latest, static_cast<double>(change.LateMs));
        if (!NormalThroughout(ran, change.PlannedMs - RecoveryBoundMs, change.PlannedMs + *SoakStepLatenessGoal.AtMost)) {
            ++left;
        } else if (++counted; !(change.LateMs <= lateMax)) {
            lateMax = static_cast<double>(change.LateMs);
            worst = QStringLiteral("The player's latest counted step change: outlet %1 planned at %2 s, %3 ms late%4.")
                        .arg(change.Outlet).arg(Seconds(change.PlannedMs - FStartMs)).arg(change.LateMs)
                        .arg(change.Missed ? " (the switch never held it)" : "");
        }
    }
    Figure(QStringLiteral("player_step_lateness_max_ms"), lateMax, 0, SoakStepLatenessGoal);
    Figure(QStringLiteral("player_step_changes_counted"), static_cast<double>(counted), 0);
    if (lateMax > *SoakStepLatenessGoal.AtMost)
        FNotes << worst;
    // A request sent a moment before a fault begins meets it: only what failed
    // with the switch normal for the whole time a request may take counts.
    int failedNormal = 0;
    for (const qint64 failed : said.FailedMs)
        if (NormalThroughout(ran, failed, failed + RequestTimeoutMs) && ++failedNormal)
            FNotes << "The player's request at " + Seconds(failed - FStartMs) + " s failed while its switch was normal.";
    Figure(QStringLiteral("player_failed_requests_normal"), failedNormal, 0, SoakNoneGoal);
    Figure(QStringLiteral("player_step_changes_left_out"), static_cast<double>(left), 0);
    table << "" << "| Phase at the player's planned change | Changes | Latest that reached the switch (ms) |" << "|---|---|---|";
    for (int k = 0; k < PhaseKindCount; ++k)
        table << QStringLiteral("| %1 | %2 | %3 |").arg(PhaseName(static_cast<TPhaseKind>(k))).arg(byKind[k].first)
                             .arg(std::isnan(byKind[k].second) ? QStringLiteral("-") : QString::number(byKind[k].second, 'f', 0));

    const TRecoveries recoveries = Recoveries(Plan.Tracks, said.AnchorMs, timeline, ran);
    double worstTicks = NAN;
    int over = 0;
    for (const TRecovery &recovery : recoveries.Counted) {
        worstTicks = std::fmax(worstTicks, recovery.Ticks);
        if (recovery.OverBound && ++over)
            FNotes << QStringLiteral("The player's switch was out of line %1 ticks after a %2 phase ended at %3 s.")
                          .arg(recovery.Ticks).arg(PhaseName(recovery.Fault)).arg(Seconds(recovery.EndMs - FStartMs));
    }
    Figure(QStringLiteral("recovery_ticks_max"), worstTicks, 0, RecoveryGoal);
    Figure(QStringLiteral("recoveries"), static_cast<double>(recoveries.Counted.size()), 0);
    Figure(QStringLiteral("recoveries_over_goal"), over, 0, SoakNoneGoal);
    if (recoveries.Cut > 0)
        FNotes << QStringLiteral("%1 faults were followed by the next one before the switch was back in line and "
                                 "before the recovery bound: their recovery is not counted.").arg(recoveries.Cut);
}
