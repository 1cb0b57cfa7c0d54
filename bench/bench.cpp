// Benchmarks of Velbrina, each beside a baseline measured in the same run, printed as a ratio.
//
//   cmake --build build --target velbrina_bench && build/bench/velbrina_bench
//
// Each figure is the median of many alternating rounds of the program's work and of its
// baseline, so that both see the same machine load.
#include "boxes.h"
#include "fixture.h"
#include "numbertext.h"
#include "widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figure {
    const char* name;
    double program;
    double baseline;
    double goal;
};

Figure compare(const char* name, int rounds, double goal, const std::function<void()>& program,
               const std::function<void()>& baseline)
{
    program();  // warm caches and lazy initialisation on both sides
    baseline();
    std::vector<double> p, b;
    for (int i = 0; i < rounds; ++i) {
        p.push_back(seconds(program));
        b.push_back(seconds(baseline));
    }
    return {name, median(p), median(b), goal};
}

void print(const Figure& f)
{
    const double ratio = f.program / f.baseline;
    std::printf("%-44s %12.3f ms %12.3f ms %7.2f  (goal <= %.1f) %s\n", f.name, f.program * 1e3,
                f.baseline * 1e3, ratio, f.goal, ratio <= f.goal ? "met" : "MISSED");
}

void processEvents() { QCoreApplication::processEvents(); }

Figure startUp()
{
    return compare(
        "start-up: Widget (14 reads) vs bare form", 41, 1.3,
        [] {
            Widget w;
            processEvents();
        },
        [] {
            QWidget bare;
            Ui_Widget form;
            form.setupUi(&bare);
            processEvents();
        });
}

Figure scale(const QString& folder)
{
    // A province list of 100,000 rows and "Seleziona", in a database of its own.
    QStringList names;
    for (int i = 0; i < 100000; ++i)
        names << QStringLiteral("Provincia %1").arg(i, 6, 10, QLatin1Char('0'));
    names << QStringLiteral("Seleziona");
    // The shipped database with its province table replaced.
    const QString path = folder + QStringLiteral("/velbrina.sqlite");
    QFile::remove(path);
    QFile::copy(QStringLiteral(VELBRINA_BUILT_DATABASE), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        SqlFile db(path);
        db.exec(QStringLiteral("DELETE FROM Provincie"));
        QString inserts = QStringLiteral("BEGIN;");
        for (const QString& name : names)
            inserts += QStringLiteral("INSERT INTO Provincie VALUES ('%1', 2000);").arg(name);
        db.exec(inserts + QStringLiteral("COMMIT;"));
    }

    Widget w;
    QComboBox box;
    return compare(
        "scale: 100,000-row list vs QComboBox::addItems", 11, 1.3, [&] { w.load_provinces(); },
        [&] {
            box.clear();
            box.addItems(names);
        });
}

Figure calculation(Widget& w)
{
    // The same three lookups straight through SQLite on a connection of its own.
    const auto direct = [] {
        sqlite3* db = nullptr;
        sqlite3_open_v2("velbrina.sqlite", &db, SQLITE_OPEN_READONLY, nullptr);
        const std::array<std::pair<const char*, const char*>, 3> lookups{{
            {"SELECT GradiGiorno FROM Provincie WHERE [Provincia] = ?", "MI"},
            {"SELECT Coeff FROM Ambiente WHERE [Confine] = ?", "Esterno"},
            {"SELECT Rendim FROM TabellaRend WHERE [Impianto termico] = ?",
             "Caldaia tradizionale a metano"},
        }};
        for (const auto& [statement, key] : lookups) {
            sqlite3_stmt* q = nullptr;
            sqlite3_prepare_v2(db, statement, -1, &q, nullptr);
            sqlite3_bind_text(q, 1, key, -1, SQLITE_STATIC);
            if (sqlite3_step(q) == SQLITE_ROW)
                sqlite3_column_double(q, 0);
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
    };
    return compare(
        "Calcola (3 lookups) vs the 3 queries direct", 301, 1.5, [&w] { w.Calcola(); }, direct);
}

// Written into a buffer, as std::to_chars writes, and returned as a new std::string.
std::array<Figure, 2> numbers()
{
    std::mt19937_64 random(42);
    std::vector<double> values;
    while (values.size() < 1000000) {
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v))
            values.push_back(v);
    }
    std::size_t sink = 0;
    const Figure asString = compare(
        "  (the same, each as a new std::string)", 9, 2.0,
        [&] {
            for (double v : values)
                sink += velbrina::numberText(v).size();
        },
        [&] {
            char buffer[64];
            for (double v : values)
                sink += std::size_t(std::to_chars(buffer, buffer + sizeof buffer, v).ptr - buffer);
        });
    const Figure f = compare(
        "number text of 1e6 doubles vs std::to_chars", 9, 2.0,
        [&] {
            char buffer[velbrina::kNumberTextSize];
            for (double v : values)
                sink += std::size_t(velbrina::writeNumberText(buffer, v) - buffer);
        },
        [&] {
            char buffer[64];
            for (double v : values)
                sink += std::size_t(std::to_chars(buffer, buffer + sizeof buffer, v).ptr - buffer);
        });
    if (sink == 42)
        std::puts("");
    return {f, asString};
}

// A province table replaced by a view with no end: the list's two reads until their boxes (the
// all-items read stops at the most items a list may hold, the default read at its step budget),
// and how much the peak memory of the process grew with the window and its reads (run alone,
// "velbrina_bench endless-view", for a peak that no other figure made before).
void endlessView(const QString& folder)
{
    const QString path = folder + QStringLiteral("/velbrina.sqlite");
    QFile::remove(path);
    QFile::copy(QStringLiteral(VELBRINA_BUILT_DATABASE), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        SqlFile db(path);
        db.exec(QStringLiteral("DROP TABLE Provincie; CREATE VIEW Provincie AS WITH RECURSIVE "
                               "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT 'P' || i "
                               "AS Provincia, 2000 AS GradiGiorno FROM n"));
    }
    const auto peakKiB = [] {
#ifdef _WIN32
        return 0L;  // not measured there
#else
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
#endif
    };
    const long before = peakKiB();
    BoxRecorder boxes;
    Widget w;
    std::vector<double> times;
    for (int i = 0; i < 3; ++i)
        times.push_back(seconds([&] { w.load_provinces(); }));
    std::printf("%-44s %12.3f ms   peak memory +%.1f MB (goal: within 2 s, under 200 MB)\n",
                "endless province view: both reads to a box", median(times) * 1e3,
                double(peakKiB() - before) / 1024);
}

// The start-up while another program holds the database under an exclusive lock: each of the
// fourteen reads waits for the lock only briefly, then its box is shown (and closed at once).
void startUpUnderLock(const QString& database)
{
    SqlFile lock(database);
    lock.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        BoxRecorder boxes;
        times.push_back(seconds([] {
            Widget w;
            w.show();
            processEvents();
        }));
    }
    std::printf("%-44s %12.3f ms   (goal: the window within about 1 s)\n",
                "start-up under another program's lock", median(times) * 1e3);
    lock.exec(QStringLiteral("ROLLBACK"));
}

}  // namespace

int main(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    std::printf("Velbrina benchmarks, %d cores (%s)\n", QThread::idealThreadCount(),
                qPrintable(QSysInfo::prettyProductName()));
    std::printf("%-44s %15s %15s %7s\n", "", "program", "baseline", "ratio");

    QTemporaryDir scaleDir;
    WorkDir dir;  // the shipped database, in the working folder
    // For a profiler: only the work of one figure, repeated.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only == QLatin1String("start-up")) {
        for (int i = 0; i < 50; ++i)
            Widget w;
        return 0;
    }
    if (only == QLatin1String("scale")) {
        QDir::setCurrent(scaleDir.path());
        print(scale(scaleDir.path()));
        QDir::setCurrent(dir.path());
        return 0;
    }
    if (only == QLatin1String("endless-view")) {
        QDir::setCurrent(scaleDir.path());
        endlessView(scaleDir.path());
        QDir::setCurrent(dir.path());
        return 0;
    }
    if (only == QLatin1String("number-text")) {
        for (const Figure& figure : numbers())
            print(figure);
        return 0;
    }
    print(startUp());
    startUpUnderLock(dir.file(QStringLiteral("velbrina.sqlite")));
    {
        auto w = std::make_unique<Widget>();
        calculateShippedExample(*w);
        print(calculation(*w));
    }
    for (const Figure& figure : numbers())
        print(figure);
    QDir::setCurrent(scaleDir.path());
    print(scale(scaleDir.path()));
    endlessView(scaleDir.path());
    QDir::setCurrent(dir.path());
    return 0;
}
