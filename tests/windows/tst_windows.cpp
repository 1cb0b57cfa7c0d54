// What only the Windows build does: the declaration's CR LF line ends, the proposed file in the
// Documents folder of the user's profile, a save failure naming the file with back-slashes, the
// "Fusion" style in the Windows Qt, and the engine's own message for a database that is a folder.
#include "boxes.h"
#include "fixture.h"
#include "widget.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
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
    void declarationWithCrLf_data();
    void declarationWithCrLf();
    void failureWithBackSlashes();

private:
    std::unique_ptr<WorkDir> m_dir;
};

namespace {

// The declaration of the example of calculateShippedExample(), line by line.
QByteArrayList declarationLines(const QDate& day)
{
    return {"CHIUSURA OSCURANTE N:",
            QByteArray(74, '*'),
            "DATI INSERITI:",
            QByteArray(74, '*'),
            "",
            "Provincia: MI",
            "Tipo di generatore: Caldaia tradizionale a metano",
            "Superficie [m\xc2\xb2]: 2.80",
            "Trasmittanza Infisso [W/m\xc2\xb2K]: 2.8",
            "Confine: Esterno",
            "Tipo di chiusura oscurante iniziale: Avv. alluminio, perm. media",
            "Tipo di chiusura oscurante finale: Avv. coibentato, perm. molto bassa",
            "Resistenza termica supplementare iniziale [m\xc2\xb2K/W]: 0.12",
            "Resistenza termica supplementare finale [m\xc2\xb2K/W]: 0.31",
            QByteArray(76, '_'),
            "Risparmio di energia primaria non rinnovabile [kWh/anno]: 64.57",
            QByteArray(76, '_'),
            "Data: " + day.toString("dd/MM/yyyy").toUtf8(),
            "",
            "Il dichiarante (timbro e firma)"};
}

}  // namespace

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

void TestWindows::declarationWithCrLf_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file") << false;
    // Replacing a file on Windows is a different system call from replacing one on Linux.
    QTest::newRow("replacing a longer file") << true;
}

// The dialog proposes Documents\Chiusura_MI_<ISO date>.txt in the profile folder that the
// environment names (USERPROFILE); the saved file is the declaration in UTF-8 with CR LF after
// every one of its 20 lines, and nothing else is left beside it.
void TestWindows::declarationWithCrLf()
{
    QFETCH(bool, existing);
    const QString path = m_dir->file(QStringLiteral("dichiarazione.txt"));
    if (existing) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    BoxRecorder boxes;
    const auto w = openWindow();
    calculateShippedExample(*w);
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("64.57"));
    const QDate day = QDate::currentDate();
    QString proposed;
    boxes.fileDialog = [&](QFileDialog* dialog) {
        proposed = dialog->selectedFiles().value(0);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    };
    click(w->pushButton_SALVA);

    const QString profile = QDir::fromNativeSeparators(qEnvironmentVariable("USERPROFILE"));
    QVERIFY(!profile.isEmpty());
    QCOMPARE(proposed, profile + "/Documents/Chiusura_MI_" + day.toString("yyyy-MM-dd") + ".txt");
    const QList<ShownBox> shown = boxes.take();
    QVERIFY(!shown.isEmpty());
    // The box names the file with back-slashes, as a Windows user reads a path.
    QVERIFY(path.contains(QLatin1Char('/')));
    QCOMPARE(shown.last(),
             information(QStringLiteral("File salvato"),
                         QStringLiteral("Testo salvato correttamente in:\n")
                             + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    QCOMPARE(fileBytes(path), declarationLines(day).join("\r\n") + "\r\n");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{"dichiarazione.txt", "velbrina.sqlite"}));
}

// A save that fails describes the file as a Windows user reads a path, with back-slashes, as the
// "File salvato" box does; the file is left as it was.
void TestWindows::failureWithBackSlashes()
{
    const QString path = m_dir->file(QStringLiteral("firmata.txt"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("dichiarazione firmata\r\n");
    }
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));  // read-only
    BoxRecorder boxes;
    const auto w = openWindow();
    calculateShippedExample(*w);
    boxes.fileDialog = [&](QFileDialog* dialog) {
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    };
    click(w->pushButton_SALVA);
    const QList<ShownBox> shown = boxes.take();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(path.contains(QLatin1Char('/')));
    QCOMPARE(shown, QList<ShownBox>{critical(QStringLiteral("Errore"),
                                             QStringLiteral("Si è verificato un errore durante il "
                                                            "salvataggio del file:\nExisting file ")
                                                 + QDir::toNativeSeparators(path)
                                                 + QStringLiteral(" is not writable"))});
    QCOMPARE(fileBytes(path), QByteArray("dichiarazione firmata\r\n"));
}

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
