// "Salva": the proposed file, the declaration's bytes, and saves that fail without losing a file.
#include "boxes.h"
#include "fixture.h"
#include "readerrors.h"
#include "savefile.h"
#include "savingcases.h"
#include "widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QtTest/QTest>

#include <atomic>
#include <cerrno>
#include <thread>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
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
    void readOnlyFile();
    void unusableTarget_data();
    void unusableTarget();
    void failedWriteKeepsExistingFile();
    void failedCommitKeepsExistingFile();
    void pipes_data();
    void pipes();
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

// What differs on Windows: the line end, and the home folder, which is the profile folder that
// the environment names (USERPROFILE) and is not moved by HOME.
#ifdef Q_OS_WIN
const QByteArray kLineEnd = "\r\n";
const bool kHomeFromHOME = false;
#else
const QByteArray kLineEnd = "\n";
const bool kHomeFromHOME = true;
#endif

// The box of a saved file names it as the platform writes a path (back-slashes on Windows).
QString successText(const QString& path)
{
    return QStringLiteral("Testo salvato correttamente in:\n") + QDir::toNativeSeparators(path);
}

const QString kSaveError =
    QStringLiteral("Si è verificato un errore durante il salvataggio del file:\n");

// The platform's reason when the folder of the file is missing.
#ifdef Q_OS_WIN
const QString kMissingFolderError = qt_error_string(ERROR_PATH_NOT_FOUND);
#else
const QString kMissingFolderError = qt_error_string(ENOENT);
#endif

// The shipped example's declaration as this platform writes it, saved today.
QByteArray platformDeclaration() { return expectedDeclaration(QDate::currentDate(), kLineEnd); }

QByteArray writtenBefore(const QString& path, const QByteArray& bytes)
{
    QFile old(path);
    if (!old.open(QIODevice::WriteOnly) || old.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return bytes;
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

void TestSalva::initTestCase()
{
    // As the program does at its start.
    prepareSaving();
    QApplication::setStyle(QStringLiteral("Fusion"));
}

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

// The dialog proposes Documents/Chiusura_<province>_<ISO date>.txt in the home folder; the file
// holds the declaration in UTF-8 with the platform's line ends; the success box names the path;
// the window does not change, and nothing else is left beside the file.
void TestSalva::declaration()
{
    const QString documents = QDir::homePath() + "/Documents";
    QVERIFY(QDir().mkpath(documents));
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
    QVERIFY(path.contains(QLatin1Char('/')));  // so that the box shows it converted on Windows
    QVERIFY(proposal.asked);
    QCOMPARE(proposal.title, QStringLiteral("Salva il file"));
    QCOMPARE(proposal.file, documents + "/Chiusura_MI_" + day.toString("yyyy-MM-dd") + ".txt");
    if (kHomeFromHOME)
        QCOMPARE(documents, m_dir->file("Documents"));
    else
        QCOMPARE(documents,
                 QDir::fromNativeSeparators(qEnvironmentVariable("USERPROFILE")) + "/Documents");
    QCOMPARE(proposal.filters, QStringList{"File di testo (*.txt)"});
    QCOMPARE(boxes.take(), QList<ShownBox>{information("File salvato", successText(path))});
    QCOMPARE(fileBytes(path), expectedDeclaration(day, kLineEnd));
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("64.57"));
    QVERIFY(w->pushButton_SALVA->isEnabled());
    QStringList left{"dichiarazione.txt", "velbrina.sqlite"};
    if (kHomeFromHOME)
        left.insert(1, "Documents");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), left);
}

void TestSalva::trailingZeroNotAdded()
{
    addFactorRows(m_dir->file("velbrina.sqlite"));
    BoxRecorder boxes;
    const auto w = openWindow();
    const HandSaving& noTrailingZero = kHandSavings[2];
    enterInputs(*w, handInputs(noTrailingZero));
    click(w->pushButton_CALCOLA);
    const QString path = m_dir->file("typed.txt");
    saveAs(boxes, path);
    click(w->pushButton_SALVA);
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    QCOMPARE(lines.size(), 21);
    const QByteArray end = kLineEnd.chopped(1);  // what split() leaves of the line end
    QCOMPARE(lines[15], "Risparmio di energia primaria non rinnovabile [kWh/anno]: "
                            + QByteArray(noTrailingZero.shown) + end);
    QCOMPARE(lines[7], "Superficie [m\xc2\xb2]: 1.50" + end);
    QCOMPARE(lines[8], "Trasmittanza Infisso [W/m\xc2\xb2K]: 3.50" + end);
    QCOMPARE(lines[10], "Tipo di chiusura oscurante iniziale: Altra" + end);
    QCOMPARE(boxes.boxes, (QList<ShownBox>{notShippedBox(m_dir->file("velbrina.sqlite")),
                                           information("File salvato", successText(path))}));
}

// A home folder with "Documenti" (an Italian desktop's) and no "Documents", apart from the
// program's working folder: the dialog starts in the home folder with the proposed name, and
// Return saves the declaration there, never into the working folder.
void TestSalva::startsInHomeWithoutDocuments()
{
    if (!kHomeFromHOME)
        QSKIP("Windows: the profile folder is not moved by HOME; e2e_zip saves with no Documents "
              "in it");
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
    QCOMPARE(fileBytes(saved), platformDeclaration());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"velbrina.sqlite"});
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{name, "Documenti"}));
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
    if (existing)
        writtenBefore(path, "dichiarazione precedente\n");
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
    expected << information("File salvato", successText(path));
    QCOMPARE(boxes.take(), expected);
    QCOMPARE(fileBytes(path), platformDeclaration());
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

// An existing, longer file is replaced after the dialog's own question (on Windows by another
// system call than on Linux); saving again works as well, and nothing is left beside it.
void TestSalva::replaceExistingFile()
{
    const QString path = m_dir->file("esistente.txt");
    writtenBefore(path, QByteArray(5000, 'x'));
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    saveAs(boxes, path);
    click(w->pushButton_SALVA);
    QList<ShownBox> shown = boxes.take();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].icon, QMessageBox::Warning);  // the dialog asks before replacing
    QCOMPARE(shown[1], information("File salvato", successText(path)));
    QCOMPARE(fileBytes(path), platformDeclaration());

    click(w->pushButton_SALVA);
    shown = boxes.take();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1], information("File salvato", successText(path)));
    QCOMPARE(fileBytes(path), platformDeclaration());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{"esistente.txt", "velbrina.sqlite"}));
}

// A declaration made read-only is not replaced: the failure names the file as the platform
// writes a path, and the file stays as it was.
void TestSalva::readOnlyFile()
{
#ifndef Q_OS_WIN
    if (::geteuid() == 0)
        QSKIP("root may write any file (tst_salva@user runs this as an ordinary user)");
#endif
    const QString path = m_dir->file("firmata.txt");
    const QByteArray signedText = writtenBefore(path, "dichiarazione firmata" + kLineEnd);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    saveAs(boxes, path, false);
    click(w->pushButton_SALVA);
    const QList<ShownBox> shown = boxes.take();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(shown, QList<ShownBox>{critical("Errore", kSaveError + "Existing file "
                                                           + QDir::toNativeSeparators(path)
                                                           + " is not writable")});
    QCOMPARE(fileBytes(path), signedText);
}

void TestSalva::unusableTarget_data()
{
    QTest::addColumn<QString>("name");        // in the test's folder
    QTest::addColumn<bool>("folderAppears");  // a folder of that name made once the dialog closed
    QTest::addColumn<QString>("detail");      // the box's line after the program's own
    QTest::newRow("in a missing folder")
        << "manca/dichiarazione.txt" << false << kMissingFolderError;
    QTest::newRow("a folder") << "dichiarazione.txt" << true << "Filename refers to a directory";
}

// A file that cannot be made where the dialog pointed: the error box with the reason, nothing
// made, and Save still enabled.
void TestSalva::unusableTarget()
{
    QFETCH(QString, name);
    QFETCH(bool, folderAppears);
    QFETCH(QString, detail);
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    const QString path = m_dir->file(name);
    boxes.fileDialog = [&](QFileDialog* dialog) {
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
        if (folderAppears)
            QDir().mkdir(path);
    };
    // (The dialog keeps its own settings in the hidden .config of the home folder.)
    const auto entries = [this] {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    QStringList after = entries();
    if (folderAppears)
        after = QStringList{name} + after;
    click(w->pushButton_SALVA);
    QCOMPARE(boxes.boxes, QList<ShownBox>{critical("Errore", kSaveError + detail)});
    QCOMPARE(entries(), after);
    if (folderAppears)
        QVERIFY(QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(w->pushButton_SALVA->isEnabled());
}

namespace {

// The earlier declaration, larger than any new one.
[[maybe_unused]] QByteArray longDeclaration()
{
    QByteArray previous;
    for (int i = 0; i < 200; ++i)
        previous += "dichiarazione precedente, riga " + QByteArray::number(i) + "\n";
    return previous;
}

}  // namespace

// A save that fails half-way leaves the declaration that was there byte for byte, and no
// partial file beside it.
void TestSalva::failedWriteKeepsExistingFile()
{
#ifdef Q_OS_WIN
    QSKIP("Unix only: the failure is made with a file size limit (setrlimit)");
#else
    const QString path = m_dir->file("firmata.txt");
    const QByteArray previous = writtenBefore(path, longDeclaration());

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
    QCOMPARE(boxes.boxes[1], critical("Errore", kSaveError + qt_error_string(EFBIG)));
    QCOMPARE(fileBytes(path), previous);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{"firmata.txt", "velbrina.sqlite"}));
#endif
}

#ifndef Q_OS_WIN
namespace {

// While set, every rename of this process fails with EIO, as the last step of a save does on a
// network share that goes away or a disk that fails.
std::atomic<bool> gRenameFails{false};

}  // namespace

// The C library's rename, taken over in this test program (Qt's calls reach this one first).
extern "C" int rename(const char* from, const char* to) noexcept
{
    if (gRenameFails) {
        errno = EIO;
        return -1;
    }
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}
#endif

// The new text written in full, but the new file cannot take the old one's place: the failure
// box, never "File salvato", and the old declaration stays with nothing left beside it.
void TestSalva::failedCommitKeepsExistingFile()
{
#ifdef Q_OS_WIN
    QSKIP("Unix only: the failure is made by taking over the C library's rename");
#else
    const QString path = m_dir->file("firmata.txt");
    const QByteArray previous = writtenBefore(path, longDeclaration());
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    saveAs(boxes, path, false);
    gRenameFails = true;
    click(w->pushButton_SALVA);
    gRenameFails = false;
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Errore"));
    QVERIFY2(boxes.boxes[0].text.startsWith(kSaveError)
                 && boxes.boxes[0].text.size() > kSaveError.size(),
             qPrintable(boxes.boxes[0].text));
    QCOMPARE(fileBytes(path), previous);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"firmata.txt", "velbrina.sqlite"}));
#endif
}

namespace {

enum class Reader { ReadsAll, None, Quits, NeverReads };

}  // namespace

Q_DECLARE_METATYPE(Reader)

void TestSalva::pipes_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<int>("error");  // 0: saved
    QTest::newRow("reader takes it all") << Reader::ReadsAll << 0;
    // Nobody reads: the save fails at once instead of waiting for a reader.
    QTest::newRow("no reader") << Reader::None << ENXIO;
    // The pipe is full; its reader takes a few bytes and goes away while the program waits for
    // room: the write error reaches the box (the program is not ended by SIGPIPE).
    QTest::newRow("reader quits") << Reader::Quits << EPIPE;
    // The pipe is full and its reader stays but never reads: the program gives up after its
    // two seconds.
    QTest::newRow("reader never reads") << Reader::NeverReads << EAGAIN;
}

// A target that is not a regular file is written into, never replaced by a new file, and never
// keeps the window waiting for long; nothing is reported as saved unless all of it was written.
void TestSalva::pipes()
{
#ifdef Q_OS_WIN
    QSKIP("Unix only: the target is a named pipe made with mkfifo");
#else
    QFETCH(Reader, reader);
    QFETCH(int, error);
    const QString path = m_dir->file("tubo.txt");
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(mkfifo(name.constData(), 0600) == 0);

    QByteArray received;
    std::atomic<bool> tookSome{false};
    int held = -1;  // the reader's end, opened before the save
    std::thread readerThread;
    if (reader == Reader::ReadsAll) {
        readerThread = std::thread([&] {
            QFile pipe(path);
            if (pipe.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                received = pipe.readAll();
        });
    } else if (reader != Reader::None) {
        held = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int filler = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(held >= 0 && filler >= 0);
        static const char block[512] = {};
        while (::write(filler, block, sizeof block) > 0) {
        }
        QCOMPARE(errno, EAGAIN);
        ::close(filler);
    }
    if (reader == Reader::Quits) {
        readerThread = std::thread([&] {
            // Waits until the program has the pipe open (the hang-up of the last writer
            // clears), then reads a little and leaves.
            for (int i = 0; i < 10000; ++i) {
                pollfd p{held, POLLIN, 0};
                ::poll(&p, 1, 1);
                if (!(p.revents & POLLHUP))
                    break;
                QThread::usleep(500);
            }
            char few[16];
            tookSome = ::read(held, few, sizeof few) == sizeof few;
            ::close(held);
        });
    }
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    saveAs(boxes, path, false);
    QElapsedTimer waited;
    waited.start();
    click(w->pushButton_SALVA);
    const qint64 milliseconds = waited.elapsed();
    if (readerThread.joinable())
        readerThread.join();
    if (reader == Reader::NeverReads)
        ::close(held);

    if (error == 0) {
        QCOMPARE(boxes.boxes, QList<ShownBox>{information("File salvato", successText(path))});
        QCOMPARE(received, platformDeclaration());
    } else {
        QCOMPARE(boxes.boxes,
                 QList<ShownBox>{critical("Errore", kSaveError + qt_error_string(error))});
    }
    if (reader == Reader::Quits)
        QVERIFY(tookSome);
    if (reader == Reader::NeverReads)
        QVERIFY2(milliseconds >= 1900, qPrintable(QString::number(milliseconds)));
    struct stat info {
    };
    QVERIFY(stat(name.constData(), &info) == 0);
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

// A symbolic link chosen as the file: the file it names is replaced whole (the old one is
// longer than the new text) and the link stays; a link that leads nowhere or to itself gives the
// error box, and nothing is made.
void TestSalva::symbolicLinks()
{
#ifdef Q_OS_WIN
    QSKIP("Unix only: symbolic links (QFile::link makes a shortcut file on Windows)");
#else
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    QFETCH(int, error);
    QVERIFY(QDir(m_dir->path()).mkdir("archivio"));
    if (targetExists)
        writtenBefore(m_dir->file(target), longDeclaration());
    const QString link = m_dir->file("collegamento.txt");
    QVERIFY(QFile::link(target, link));
    BoxRecorder boxes;
    const auto w = calculatedWindow();
    saveAs(boxes, link, false);
    click(w->pushButton_SALVA);
    if (error == 0) {
        QCOMPARE(boxes.boxes, QList<ShownBox>{information("File salvato", successText(link))});
        QCOMPARE(fileBytes(m_dir->file(target)), platformDeclaration());
        QCOMPARE(QDir(m_dir->file("archivio")).entryList(QDir::Files), QStringList{"firmata.txt"});
    } else {
        QCOMPARE(boxes.boxes,
                 QList<ShownBox>{critical("Errore", kSaveError + qt_error_string(error))});
        QCOMPARE(QDir(m_dir->file("archivio")).entryList(QDir::Files), QStringList());
    }
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(m_dir->file(target)).absoluteFilePath());
    QVERIFY(QFileInfo(link).isSymLink());
#endif
}

QTEST_MAIN(TestSalva)
#include "tst_salva.moc"
