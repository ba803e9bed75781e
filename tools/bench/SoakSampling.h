// What the soak samples of its programs: their memory and descriptors from /proc,
// written beside the hook's counts and read back the same way; sanitizer reports.
#pragma once

#include "bench/BenchProbes.h"
#include "bench/SoakProcesses.h"

#include <algorithm>
#include <map>

// How often the programs' memory and descriptors are sampled; growth is read from
// the samples of the stretch before each measuring moment (ms).
inline constexpr int SampleMs = 500, MeasureMs = 3000;

// Appends the program's memory and descriptors to its samples, as the hook
// writes its counts: "<UTC ms> rss_kb=N fds=N sockets=N".
inline void Sample(const TChild &program)
{
    if (!program.Running())
        return;
    const TProcSample sample = SampleProc(program.Process->processId());
    QFile file(program.Path(".samples"));
    if (!std::isnan(sample.RssKb) && !std::isnan(sample.Fds) && file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QStringLiteral("%1 rss_kb=%2 fds=%3 sockets=%4\n").arg(Now()).arg(sample.RssKb, 0, 'f', 0)
                       .arg(sample.Fds, 0, 'f', 0).arg(sample.SocketFds, 0, 'f', 0).toLatin1());
}

using TSeries = std::vector<std::pair<qint64, double>>; // UTC ms, value

// "<UTC ms> name=N name=N ..." lines (the hook's counts, the soak's samples), by name.
inline std::map<QString, TSeries> ReadSeries(const QString &path)
{
    std::map<QString, TSeries> series;
    for (const QByteArray &line : ReadAll(path).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        bool ok = false;
        const qint64 at = fields.value(0).toLongLong(&ok);
        for (qsizetype i = 1; ok && i < fields.size(); ++i)
            if (const qsizetype eq = fields[i].indexOf('='); eq > 0)
                series[QString::fromLatin1(fields[i].left(eq))].emplace_back(at, fields[i].mid(eq + 1).toDouble());
    }
    return series;
}

// Growth of the smallest value (the median for memory) from the stretch before
// fromMs to the one before toMs (UTC).
inline double Growth(const TSeries &series, qint64 fromMs, qint64 toMs, bool median = false)
{
    const auto at = [&](qint64 moment) {
        std::vector<double> values;
        for (const auto &[atMs, value] : series)
            if (atMs >= moment - MeasureMs && atMs <= moment)
                values.push_back(value);
        std::sort(values.begin(), values.end());
        return median ? Median(values) : Percentile(values, 0);
    };
    return at(toMs) - at(fromMs);
}

// Sanitizer reports in a process's standard error (AddressSanitizer, LeakSanitizer, UBSan).
inline int SanitizerReports(const QString &path)
{
    const QByteArray text = ReadAll(path);
    return static_cast<int>(text.count("ERROR: AddressSanitizer") + text.count("ERROR: LeakSanitizer") + text.count("runtime error:"));
}

// The libasan this process runs with (a sanitizer build); empty otherwise.
inline QString SanitizerRuntime()
{
    for (const QByteArray &line : ReadAll(QStringLiteral("/proc/self/maps")).split('\n'))
        if (const qsizetype slash = line.indexOf('/'); slash > 0 && line.contains("/libasan.so"))
            return QString::fromLocal8Bit(line.mid(slash));
    return {};
}
