// Starts the host and a bare web view on the same page several times each, from a fresh
// home folder every time, and prints cold start to the window on screen, to the page's first
// paint and memory after start, each against its goal; fails when one is missed.
#include "HostProcess.h"
#include "Wait.h"
#include "WindowWatch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Each program is started this many times; with an odd count median() picks the true middle
// sample, e.g. index 5 / 2 = 2 of the five sorted values.
constexpr int kRuns = 5;
// A clerk sees the window at once, and the sign-in page sooner than a plain web view shows it.
constexpr double kWindowGoalMs = 300;
// The host's first paint must take at most 90% of the bare view's time: 450 ms against 520 ms
// gives 0.87, which passes.
constexpr double kFirstPaintGoalRatio = 0.90;

// All three are taken from the moment just before the program was started; the two times are
// differences of epoch milliseconds.
struct Sample {
    double windowMs;
    double firstPaintMs;
    double memoryMiB;
};

// Set by main before any run, so both measure functions share the one X connection opened there.
WindowWatch* windows = nullptr;

// Proportional set size of a process and all its descendants (the web engine's helpers).
double treeMemoryMiB(qint64 root) {
    // Process id to parent id for every directory under /proc; names that are not numbers parse to
    // 0 and are skipped by the walk below.
    QHash<qint64, qint64> parents;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            // The command name in parentheses may contain blanks, so splitting starts after the
            // last ')'; the text then begins with the state, which makes field 1 the parent id.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            parents.insert(entry.toLongLong(), fields.value(1).toLongLong());
        }
    }
    double kib = 0;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 pid = it.key();
        // Climbs the parent chain until it reaches root, init (1) or an unknown process (0); only
        // chains that end at root count, root itself included.
        while (pid > 1 && pid != root) {
            pid = parents.value(pid, 0);
        }
        if (pid != root) {
            continue;
        }
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
        if (rollup.open(QIODevice::ReadOnly)) {
            // smaps_rollup gives the PSS summed over all mappings in kB; a process that has gone
            // or cannot be read adds nothing.
            const auto match = QRegularExpression(QStringLiteral("Pss:\\s+(\\d+) kB"))
                                   .match(QString::fromLatin1(rollup.readAll()));
            kib += match.captured(1).toDouble();
        }
    }
    // For example 307200 kB gives 300 MiB.
    return kib / 1024.0;
}

// The bare view reports its own first paint on standard output.
std::optional<Sample> measureBare(const QString& program) {
    // A fresh empty HOME makes each start cold, with nothing left by an earlier run; the directory
    // is removed when home goes out of scope.
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    process.setProcessEnvironment(env);
    // Forgets windows mapped before this launch, so the lookup below sees only this run's windows.
    windows->clear();
    const double started = double(QDateTime::currentMSecsSinceEpoch());
    process.start(program, {});
    QByteArray output;
    double paintedAt = 0;
    waitUntil(
        [&] {
            // Output is kept across polls because the report line may arrive in pieces.
            output += process.readAllStandardOutput();
            const auto match = QRegularExpression(QStringLiteral("first-paint-epoch-ms (\\d+)"))
                                   .match(QString::fromLatin1(output));
            paintedAt = match.captured(1).toDouble();
            // Stops as soon as a paint time is parsed or the process has exited; otherwise the
            // wait ends after 30 s with paintedAt still 0.
            return paintedAt > 0 || process.state() == QProcess::NotRunning;
        },
        30000);
    if (paintedAt <= 0) {
        std::fprintf(stderr, "%s did not paint\n", qPrintable(program));
        return std::nullopt;
    }
    // A condition that never holds just turns the event loop for 3 s, so the window watch reads
    // its map events and start-up settles before memory is read.
    waitUntil([] { return false; }, 3000);
    // 0 when no window of this process was seen, which makes windowMs negative and medianOf reject
    // the run.
    const double windowAt = windows->mainWindowMappedAt(process.processId());
    const Sample sample{windowAt - started, paintedAt - started,
                        treeMemoryMiB(process.processId())};
    // The program and its processes are ended before the next run starts.
    process.kill();
    process.waitForFinished();
    return sample;
}

std::optional<Sample> measure(const QString& program) {
    QTemporaryDir home;
    HostProcess process(home.path(), program);
    windows->clear();
    const double started = double(QDateTime::currentMSecsSinceEpoch());
    if (!process.start(QStringLiteral("true"))) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(program));
        return std::nullopt;
    }
    const QString paint = QStringLiteral(
        "(() => { const p = performance.getEntriesByName('first-contentful-paint')[0];"
        " return p ? performance.timeOrigin + p.startTime : 0; })()");
    double paintedAt = 0;
    // Polls the page through the host with the same expression the bare view runs, until the
    // first-contentful-paint entry exists or 30 s pass.
    waitUntil([&] { return (paintedAt = process.eval(paint).toDouble()) > 0; }, 30000);
    if (paintedAt <= 0) {
        std::fprintf(stderr, "%s did not paint\n", qPrintable(program));
        return std::nullopt;
    }
    waitUntil([] { return false; }, 3000); // let start-up work settle
    const double windowAt = windows->mainWindowMappedAt(process.pid());
    return Sample{windowAt - started, paintedAt - started, treeMemoryMiB(process.pid())};
}

// Takes a copy so sorting leaves the caller's vector as it was; with an even count it would pick
// the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Any failed run, or one with no window seen, ends the whole series with nothing, so medians are
// taken only over complete sets.
template <class Measure> std::optional<Sample> medianOf(const QString& program, Measure measure) {
    std::vector<double> window;
    std::vector<double> paint;
    std::vector<double> memory;
    for (int run = 0; run < kRuns; ++run) {
        const auto sample = measure(program);
        if (!sample) {
            return std::nullopt;
        }
        // A non-positive time means mainWindowMappedAt answered 0.
        if (sample->windowMs <= 0) {
            std::fprintf(stderr, "no window of %s was seen on screen\n", qPrintable(program));
            return std::nullopt;
        }
        window.push_back(sample->windowMs);
        paint.push_back(sample->firstPaintMs);
        memory.push_back(sample->memoryMiB);
    }
    return Sample{median(window), median(paint), median(memory)};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvel_host_bench <host> <bare view>\n");
        return 2;
    }
    WindowWatch watch;
    if (!watch.isOpen()) {
        std::fprintf(stderr, "korvel_host_bench needs an X display\n");
        return 2;
    }
    windows = &watch;
    // All host runs finish before the first bare run begins.
    const auto host = medianOf(QString::fromLocal8Bit(argv[1]), measure);
    const auto bare = medianOf(QString::fromLocal8Bit(argv[2]), measureBare);
    if (!host || !bare) {
        return 1;
    }
    // Below 1 the host paints sooner than the bare view.
    const double paintRatio = host->firstPaintMs / bare->firstPaintMs;
    const bool windowMet = host->windowMs <= kWindowGoalMs;
    const bool paintMet = paintRatio <= kFirstPaintGoalRatio;
    std::printf("host start-up, median of %d cold starts of each program\n", kRuns);
    std::printf("  %-28s %10s %12s %14s\n", "", "window", "first paint", "memory (PSS)");
    std::printf("  %-28s %7.0f ms %9.0f ms %10.1f MiB\n", "korvel host", host->windowMs,
                host->firstPaintMs, host->memoryMiB);
    std::printf("  %-28s %7.0f ms %9.0f ms %10.1f MiB\n", "bare Qt web view, same page",
                bare->windowMs, bare->firstPaintMs, bare->memoryMiB);
    std::printf("  %-28s %10s %11.2fx %13.2fx\n", "host / bare", "", paintRatio,
                host->memoryMiB / bare->memoryMiB);
    std::printf("  host window on screen   %6.0f ms  (goal <= %.0f ms)  %s\n", host->windowMs,
                kWindowGoalMs, windowMet ? "ok" : "MISSED");
    std::printf("  host first paint / bare %6.2fx    (goal <= %.2fx)   %s\n", paintRatio,
                kFirstPaintGoalRatio, paintMet ? "ok" : "MISSED");
    // Memory is printed but not judged; usage or display problems exit with 2, a failed
    // measurement with 1.
    return windowMet && paintMet ? 0 : 1;
}
