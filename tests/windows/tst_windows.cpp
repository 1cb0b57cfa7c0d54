// What only the Windows build has: the "Fusion" style in the Windows Qt, and the engine's own
// message for a database that is a folder. (The declaration's CR LF line ends, the profile's
// Documents folder and the back-slashes of the paths in the boxes are rows of tst_salva, which
// runs under wine too.)
#include "boxes.h"
#include "fixture.h"
#include "widget.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest/QTest>

class TestWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fusionStyle();
    void databaseIsFolder();

private:
    std::unique_ptr<WorkDir> m_dir;
};

void TestWindows::initTestCase() { QVERIFY(QApplication::setStyle(QStringLiteral("Fusion"))); }

void TestWindows::init() { m_dir = std::make_unique<WorkDir>(); }

void TestWindows::cleanup() { m_dir.reset(); }

// The program asks for "Fusion" by name; the Windows Qt must have it, or the window silently
// keeps the platform's style.
void TestWindows::fusionStyle()
{
    QVERIFY(QStyleFactory::keys().contains(QStringLiteral("Fusion")));
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    const auto w = openWindow();
    QCOMPARE(w->style()->name(), QStringLiteral("fusion"));
}

// A folder in the database's place: one box with SQLite's Windows message for each of the 14
// reads at start.
void TestWindows::databaseIsFolder()
{
    m_dir.reset();
    m_dir = std::make_unique<WorkDir>(WorkDir::Empty);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("velbrina.sqlite")));
    BoxRecorder boxes;
    const auto w = openWindow();
    QCOMPARE(boxes.take(), QList<ShownBox>(14, critical(QStringLiteral("Errore Database"),
                                                        QStringLiteral("Errore di connessione al "
                                                                       "database:\nunable to open "
                                                                       "database file"))));
}

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
