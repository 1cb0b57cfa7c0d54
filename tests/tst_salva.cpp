// "Salva": the proposed file, the declaration's bytes, and saves that fail without losing a file.
#include "boxes.h"
#include "fixture.h"
#include "widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <cerrno>
#include <thread>
#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

class TestSalva : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void declaration();
    void trailingZeroNotAdded();
    void startsInHomeWithoutDocuments();
    void extensionAdded_data();
    void extensionAdded();
    void cancel();
    void replaceExistingFile();
    void missingFolder();
    void failedWriteKeepsExistingFile();
    void pipeIsWrittenNotReplaced();
    void symbolicLinks_data();
    void symbolicLinks();

private:
    std::unique_ptr<WorkDir> m_dir;
    QByteArray m_home;
    std::unique_ptr<Widget> calculatedWindow();
    // Gives the save dialog the path and confirms it, with or without the dialog's own question
    // before an existing file is replaced.
    void saveAs(BoxRecorder& boxes, const QString& path, bool askBeforeReplacing = true);
};

namespace {

struct Proposal {
    QString title;
    QString file;
    QStringList filters;
    bool asked = false;
};

[[maybe_unused]] QString successText(const QString& path)
{
    return QStringLiteral("Testo salvato correttamente in:\n") + path;
}

[[maybe_unused]] QByteArray expectedDeclaration(const QString& date)
{
    const QByteArray stars(74, '*');
    const QByteArray rule(76, '_');
    return "CHIUSURA OSCURANTE N:\n" + stars + "\nDATI INSERITI:\n" + stars
           + "\n\n"
             "Provincia: MI\n"
             "Tipo di generatore: Caldaia tradizionale a metano\n"
             "Superficie [m\xc2\xb2]: 2.80\n"
             "Trasmittanza Infisso [W/m\xc2\xb2K]: 2.8\n"
             "Confine: Esterno\n"
             "Tipo di chiusura oscurante iniziale: Avv. alluminio, perm. media\n"
             "Tipo di chiusura oscurante finale: Avv. coibentato, perm. molto bassa\n"
             "Resistenza termica supplementare iniziale [m\xc2\xb2K/W]: 0.12\n"
             "Resistenza termica supplementare finale [m\xc2\xb2K/W]: 0.31\n"
           + rule + "\nRisparmio di energia primaria non rinnovabile [kWh/anno]: 64.57\n" + rule
           + "\nData: " + date.toUtf8() + "\n\nIl dichiarante (timbro e firma)\n";
}

// The declaration of the shipped example as written on this platform.
[[maybe_unused]] QByteArray platformDeclaration(const QDate& day)
{
    QByteArray text = expectedDeclaration(day.toString("dd/MM/yyyy"));
#ifdef Q_OS_WIN
    text.replace("\n", "\r\n");
#endif
    return text;
}

// The dialog's file name field once the dialog has the keyboard, as a user finds it: the focus
// is in the field.
QLineEdit* fileNameField(QFileDialog* dialog)
{
    if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }))
        qFatal("the save dialog did not become the active window");
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!field || field->objectName() != QLatin1String("fileNameEdit"))
        qFatal("the focus is not in the save dialog's file name field");
    return field;
}

// Types the text key by key, each key with its character (QTest::keyClicks knows ASCII only).
void typeText(QLineEdit* field, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace

void TestSalva::initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

// Every test has its own working folder, which is also the home folder.
void TestSalva::init()
{
    m_dir = std::make_unique<WorkDir>();
    m_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_dir->path()));
}

void TestSalva::cleanup()
{
    qputenv("HOME", m_home);
    m_dir.reset();
}

std::unique_ptr<Widget> TestSalva::calculatedWindow()
{
    auto w = openWindow();
    calculateShippedExample(*w);
    if (w->lineEdit_Risparmio->text() != QLatin1String("64.57"))
        qWarning("unexpected result %s", qPrintable(w->lineEdit_Risparmio->text()));
    return w;
}

void TestSalva::saveAs(BoxRecorder& boxes, const QString& path, bool askBeforeReplacing)
{
    boxes.fileDialog = [path, askBeforeReplacing](QFileDialog* dialog) {
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !askBeforeReplacing);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    };
}

// The dialog proposes Documents/Chiusura_<province>_<ISO date>.txt; the file holds the
// declaration in UTF-8; the success box names the path; the window does not change.
void TestSalva::declaration()
{
#ifdef Q_OS_WIN
    QSKIP("Windows: CR LF line ends and the profile folder for HOME; tst_windows checks them");
#else
    QVERIFY(QDir(m_dir->path()).mkdir("Documents"));
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    const QDate day = QDate::currentDate();
    Proposal proposal;
    const QString path = m_dir->file("dichiarazione.txt");
    boxes.fileDialog = [&](QFileDialog* dialog) {
        proposal = {dialog->windowTitle(), dialog->selectedFiles().value(0), dialog->nameFilters(),
                    true};
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    };
    click(w->pushButton_SALVA);
    QVERIFY(proposal.asked);
    QCOMPARE(proposal.title, QStringLiteral("Salva il file"));
    QCOMPARE(proposal.file,
             m_dir->file("Documents/Chiusura_MI_" + day.toString("yyyy-MM-dd") + ".txt"));
    QCOMPARE(proposal.filters, QStringList{"File di testo (*.txt)"});
    QCOMPARE(boxes.take(), QList<ShownBox>{information("File salvato", successText(path))});
    QCOMPARE(fileBytes(path), expectedDeclaration(day.toString("dd/MM/yyyy")));
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("64.57"));
    QVERIFY(w->pushButton_SALVA->isEnabled());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{"dichiarazione.txt", "velbrina.sqlite"}));
#endif
}

void TestSalva::trailingZeroNotAdded()
{
#ifdef Q_OS_WIN
    QSKIP("Windows: CR LF line ends and the profile folder for HOME; tst_windows checks them");
#else
    addFactorRows(m_dir->file("velbrina.sqlite"));
    BoxRecorder boxes;
    const auto w = openWindow();
    enterInputs(*w, "3.5", "0.08", "0.25", "1.5", "GG500", "K0.5", "ETA0.9");
    click(w->pushButton_CALCOLA);
    const QString path = m_dir->file("typed.txt");
    saveAs(boxes, path);
    click(w->pushButton_SALVA);
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    QCOMPARE(lines.size(), 21);
    QCOMPARE(lines[15],
             QByteArray("Risparmio di energia primaria non rinnovabile [kWh/anno]: 3.8"));
    QCOMPARE(lines[7], QByteArray("Superficie [m\xc2\xb2]: 1.50"));
    QCOMPARE(lines[8], QByteArray("Trasmittanza Infisso [W/m\xc2\xb2K]: 3.50"));
    QCOMPARE(lines[10], QByteArray("Tipo di chiusura oscurante iniziale: Altra"));
    QCOMPARE(boxes.boxes, QList<ShownBox>{information("File salvato", successText(path))});
#endif
}

// A home folder with "Documenti" (an Italian desktop's) and no "Documents", apart from the
// program's working folder: the dialog starts in the home folder with the proposed name, and
// Return saves the declaration there, never into the working folder.
void TestSalva::startsInHomeWithoutDocuments()
{
#ifdef Q_OS_WIN
    QSKIP("Windows: the profile folder is not HOME; e2e_zip saves with no Documents in it");
#else
    const QString home = m_dir->file("casa di Rossi");
    QVERIFY(QDir().mkpath(home + "/Documenti"));
    qputenv("HOME", QFile::encodeName(home));
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    const QDate day = QDate::currentDate();
    const QString name = "Chiusura_MI_" + day.toString("yyyy-MM-dd") + ".txt";
    QString shownName;
    boxes.fileDialog = [&](QFileDialog* dialog) {
        QLineEdit* field = fileNameField(dialog);
        shownName = field->text();
        QTest::keyClick(field, Qt::Key_Return);
    };
    click(w->pushButton_SALVA);
    QCOMPARE(shownName, name);
    const QString saved = home + '/' + name;
    QCOMPARE(boxes.take(), QList<ShownBox>{information("File salvato", successText(saved))});
    QCOMPARE(fileBytes(saved), platformDeclaration(day));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"velbrina.sqlite"});
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{name, "Documenti"}));
#endif
}

void TestSalva::extensionAdded_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("existing");  // a file of the saved name is there already
    QTest::addColumn<QString>("saved");
    QTest::newRow("new name") << "Rossi città" << false << "Rossi città.txt";
    QTest::newRow("name of an existing declaration") << "Rossi città" << true << "Rossi città.txt";
    QTest::newRow("with its extension") << "Rossi città.txt" << false << "Rossi città.txt";
}

// A name typed into the dialog without an extension is saved with ".txt", and the dialog's
// question before replacing a file names that file.
void TestSalva::extensionAdded()
{
    QFETCH(QString, typed);
    QFETCH(bool, existing);
    QFETCH(QString, saved);
    const QString folder = m_dir->file("dichiarazioni");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + '/' + saved;
    if (existing) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("dichiarazione precedente\n");
    }
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    boxes.fileDialog = [&](QFileDialog* dialog) {
        QLineEdit* field = fileNameField(dialog);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        typeText(field, folder + '/' + typed);
        QTest::keyClick(field, Qt::Key_Return);
    };
    click(w->pushButton_SALVA);
    QList<ShownBox> expected;
    if (existing)
        expected << warning("Salva il file",
                            saved + " already exists.\nDo you want to replace it?");
    expected << information("File salvato", successText(QDir::toNativeSeparators(path)));
    QCOMPARE(boxes.take(), expected);
    QCOMPARE(fileBytes(path), platformDeclaration(QDate::currentDate()));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{saved});
}

void TestSalva::cancel()
{
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    click(w->pushButton_SALVA);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"velbrina.sqlite"});
    QVERIFY(w->pushButton_SALVA->isEnabled());
}

// An existing file is replaced after the dialog's own question; saving again works as well.
void TestSalva::replaceExistingFile()
{
#ifdef Q_OS_WIN
    QSKIP("Windows: CR LF line ends and the profile folder for HOME; tst_windows checks them");
#else
    const QString path = m_dir->file("esistente.txt");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x'));
    old.close();
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    saveAs(boxes, path);
    click(w->pushButton_SALVA);
    QList<ShownBox> shown = boxes.take();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].icon, QMessageBox::Warning);  // the dialog asks before replacing
    QCOMPARE(shown[1], information("File salvato", successText(path)));
    const QByteArray saved = fileBytes(path);
    QCOMPARE(saved, expectedDeclaration(QDate::currentDate().toString("dd/MM/yyyy")));

    click(w->pushButton_SALVA);
    shown = boxes.take();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1], information("File salvato", successText(path)));
    QCOMPARE(fileBytes(path), saved);
#endif
}

void TestSalva::missingFolder()
{
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    const QString path = m_dir->file("manca/dichiarazione.txt");
    saveAs(boxes, path);
    click(w->pushButton_SALVA);
    QCOMPARE(boxes.boxes.size(), 1);
    const ShownBox box = boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Errore"));
    const QString lead =
        QStringLiteral("Si è verificato un errore durante il salvataggio del file:\n");
    QVERIFY2(box.text.startsWith(lead) && box.text.size() > lead.size(), qPrintable(box.text));
    QVERIFY(!QFileInfo::exists(m_dir->file("manca")));
    QVERIFY(w->pushButton_SALVA->isEnabled());
}

// A save that fails half-way leaves the declaration that was there byte for byte, and no
// partial file beside it.
void TestSalva::failedWriteKeepsExistingFile()
{
#ifdef Q_OS_WIN
    QSKIP("Unix only: the failure is made with a file size limit (setrlimit)");
#else
    const QString path = m_dir->file("firmata.txt");
    QByteArray previous;
    for (int i = 0; i < 200; ++i)
        previous += "dichiarazione precedente, riga " + QByteArray::number(i) + "\n";
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(previous);
    old.close();

    BoxRecorder boxes;
    const auto w = calculatedWindow();
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    boxes.fileDialog = [&](QFileDialog* dialog) {
        dialog->selectFile(path);
        // Files may grow to 300 bytes only: the declaration is larger.
        rlimit small = saved;
        small.rlim_cur = 300;
        setrlimit(RLIMIT_FSIZE, &small);
        static_cast<QDialog*>(dialog)->accept();
    };
    boxes.whileOpen = [&](QMessageBox* box) {
        if (box->icon() == QMessageBox::Critical)
            setrlimit(RLIMIT_FSIZE, &saved);
    };
    click(w->pushButton_SALVA);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(boxes.boxes.size(), 2);  // the dialog's question, then the failure
    QCOMPARE(boxes.boxes[1].icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes[1].title, QStringLiteral("Errore"));
    QCOMPARE(boxes.boxes[1].text,
             QStringLiteral("Si è verificato un errore durante il salvataggio del file:\n")
                 + qt_error_string(EFBIG));
    QCOMPARE(fileBytes(path), previous);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{"firmata.txt", "velbrina.sqlite"}));
#endif
}

// A target that is not a regular file is written into, never replaced by a new file.
void TestSalva::pipeIsWrittenNotReplaced()
{
#ifdef Q_OS_WIN
    QSKIP("Unix only: the target is a named pipe made with mkfifo");
#else
    const QString path = m_dir->file("tubo.txt");
    QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    QByteArray received;
    std::thread reader([&] {
        QFile pipe(path);
        if (pipe.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            received = pipe.readAll();
    });
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    saveAs(boxes, path, false);
    click(w->pushButton_SALVA);
    reader.join();
    QCOMPARE(boxes.boxes, QList<ShownBox>{information("File salvato", successText(path))});
    QCOMPARE(received, expectedDeclaration(QDate::currentDate().toString("dd/MM/yyyy")));
    struct stat info {
    };
    QVERIFY(stat(QFile::encodeName(path).constData(), &info) == 0);
    QVERIFY(S_ISFIFO(info.st_mode));
#endif
}

void TestSalva::symbolicLinks_data()
{
    QTest::addColumn<QString>("target");  // where the link points, relative to the folder
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<int>("error");  // 0: saved
    QTest::newRow("to a declaration") << "archivio/firmata.txt" << true << 0;
    QTest::newRow("loop") << "collegamento.txt" << false << ELOOP;
    QTest::newRow("to nothing") << "archivio/manca.txt" << false << ENOENT;
}

// A symbolic link chosen as the file: the file it names is replaced and the link stays; a link
// that leads nowhere or to itself gives the error box, and nothing is made.
void TestSalva::symbolicLinks()
{
#ifdef Q_OS_WIN
    QSKIP("Unix only: symbolic links (QFile::link makes a shortcut file on Windows)");
#else
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    QFETCH(int, error);
    QVERIFY(QDir(m_dir->path()).mkdir("archivio"));
    if (targetExists) {
        QFile old(m_dir->file(target));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("precedente\n");
    }
    const QString link = m_dir->file("collegamento.txt");
    QVERIFY(QFile::link(target, link));
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    saveAs(boxes, link, false);
    click(w->pushButton_SALVA);
    if (error == 0) {
        QCOMPARE(boxes.boxes, QList<ShownBox>{information("File salvato", successText(link))});
        QCOMPARE(fileBytes(m_dir->file(target)),
                 expectedDeclaration(QDate::currentDate().toString("dd/MM/yyyy")));
    } else {
        QCOMPARE(boxes.boxes,
                 QList<ShownBox>{critical("Errore", QStringLiteral("Si è verificato un errore "
                                                                   "durante il salvataggio del "
                                                                   "file:\n")
                                                        + qt_error_string(error))});
        QCOMPARE(QDir(m_dir->file("archivio")).entryList(QDir::Files), QStringList());
    }
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(m_dir->file(target)).absoluteFilePath());
    QVERIFY(QFileInfo(link).isSymLink());
#endif
}

QTEST_MAIN(TestSalva)
#include "tst_salva.moc"
