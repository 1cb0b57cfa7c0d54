// What only the Windows build has: the "Fusion" style in the Windows Qt. (The declaration's CR LF
// line ends, the profile's Documents folder and the back-slashes of the paths in the boxes are
// rows of tst_salva, and the engine's own message for a database that is a folder a row of
// tst_databasereader, which run under wine too.)
#include "fixture.h"
#include "widget.h"

#include <QApplication>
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

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
