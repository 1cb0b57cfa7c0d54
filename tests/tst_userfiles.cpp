// Saving and reading as an ordinary user, in the folders users really have: a shared folder
// where files may be rewritten but not created, a full disk, a second group, and the
// program installed in a folder the user cannot write. Run through asuser/run-as-user.sh, so
// that the kernel's permission checks apply.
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
#include <QtTest/QTest>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestUserFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedSaveKeepsDeclaration_data();
    void failedSaveKeepsDeclaration();
    void keepsPermissionsAndGroup_data();
    void keepsPermissionsAndGroup();
    void readOnlyProgramFolder();
};

namespace {

const QString kSaveError =
    QStringLiteral("Si è verificato un errore durante il salvataggio del file:\n");

// The declaration that was there before: 778 bytes, as signed and filed earlier.
QByteArray earlierDeclaration()
{
    QByteArray text;
    for (int i = 0; text.size() < 778; ++i)
        text += "dichiarazione firmata in precedenza, riga " + QByteArray::number(i) + "\n";
    return text.left(777) + "\n";
}

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    QFile::setPermissions(path, permissions);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Computes the shipped example in the window, then saves to `path` through the real dialog.
void calculateAndSave(BoxRecorder& boxes, Widget& w, const QString& path)
{
    calculateShippedExample(w);
    QCOMPARE(w.lineEdit_Risparmio->text(), QStringLiteral("64.57"));
    boxes.take();
    boxes.fileDialog = [path](QFileDialog* dialog) {
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    };
    click(w.pushButton_SALVA);
}

// Fills the file system of `folder` to the last block.
void fill(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder + "/riempimento").constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    off_t end = 0;
    for (off_t chunk = off_t(1) << 30; chunk >= 512;) {
        if (::posix_fallocate(fd, end, chunk) == 0)
            end += chunk;
        else
            chunk /= 2;
    }
    static const char block[512] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void TestUserFiles::initTestCase()
{
    if (::geteuid() == 0)
        QFAIL("run as an ordinary user (tests/asuser/run-as-user.sh): root passes every "
              "permission check");
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestUserFiles::failedSaveKeepsDeclaration_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<int>("error");
    QTest::newRow("folder where files cannot be made") << true << false << EACCES;
    QTest::newRow("full disk") << false << true << ENOSPC;
    QTest::newRow("both") << true << true << EACCES;
}

// The earlier declaration, in a folder where it may be rewritten but no file may be made, or on
// a full disk whose blocks it shares with a copy (so emptying it would free nothing): the save
// fails with the platform's reason, and the declaration stays byte for byte as it was.
void TestUserFiles::failedSaveKeepsDeclaration()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(bool, fullDisk);
    QFETCH(int, error);
    const QString small = qEnvironmentVariable("VELBRINA_TEST_SMALL_FS");
    if (fullDisk && small.isEmpty())
        QSKIP("no small file system to fill (run-as-user.sh mounts one when run as root)");
    WorkDir dir;
    QTemporaryDir local;
    const QString folder = (fullDisk ? small : local.path()) + QStringLiteral("/condivisa");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/firmata.txt");
    const QByteArray earlier = earlierDeclaration();
    writeFile(path, earlier, QFile::Permissions(0x6666));  // rw for owner, group and others
    if (fullDisk) {
        const int from = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        const int to = ::open(QFile::encodeName(folder + "/copia.txt").constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(from >= 0 && to >= 0);
        QVERIFY2(::ioctl(to, FICLONE, from) == 0, "the copy must share the declaration's blocks");
        ::close(from);
        ::close(to);
        fill(small);
    }
    const QStringList before = entries(folder);
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther
                                                  | QFile::ExeOther));

    BoxRecorder boxes;
    const auto w = openWindow();
    calculateAndSave(boxes, *w, path);
    QFile::setPermissions(folder, QFile::Permissions(0x7755));

    QCOMPARE(boxes.boxes, QList<ShownBox>{critical("Errore", kSaveError + qt_error_string(error))});
    QCOMPARE(fileBytes(path), earlier);
    QCOMPARE(entries(folder), before);
    QVERIFY(w->pushButton_SALVA->isEnabled());
    if (fullDisk)
        QFile::remove(small + "/riempimento");
}

void TestUserFiles::keepsPermissionsAndGroup_data()
{
    QTest::addColumn<bool>("colleagues");  // the declaration is a colleague's, in the team's folder
    QTest::newRow("the user's own declaration") << false;
    QTest::newRow("a colleague's declaration") << true;
}

// A declaration shared with colleagues (the team's group, mode 0640 or 0664) keeps both when
// replaced, whoever owned it; the new file is the user's, who cannot give it away.
void TestUserFiles::keepsPermissionsAndGroup()
{
    QFETCH(bool, colleagues);
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    gid_t team = ::getegid();
    for (int i = 0; i < count; ++i)
        if (groups[i] != ::getegid())
            team = groups[i];
    if (team == ::getegid())
        QSKIP("the user belongs to no second group (run-as-user.sh gives it one)");
    WorkDir dir;
    QString path = dir.file("condivisa.txt");
    if (colleagues) {
        path = qEnvironmentVariable("VELBRINA_TEST_COLLEAGUE_FILE");
        if (path.isEmpty())
            QSKIP("no colleague's declaration (run-as-user.sh, run as root, makes one)");
    } else {
        writeFile(path, earlierDeclaration(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QVERIFY(::chown(QFile::encodeName(path).constData(), uid_t(-1), team) == 0);
    }
    struct stat before {
    };
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    QCOMPARE(before.st_gid, team);
    QCOMPARE(before.st_uid != ::geteuid(), colleagues);

    BoxRecorder boxes;
    const auto w = openWindow();
    calculateAndSave(boxes, *w, path);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("File salvato"));
    QCOMPARE(fileBytes(path), expectedDeclaration(QDate::currentDate()));
    struct stat info {
    };
    QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(info.st_gid, team);
    QCOMPARE(info.st_uid, ::geteuid());
}

// Installed, the program lies in a folder its user cannot write: it starts, reads every list and
// computes, and nothing is made or changed beside it.
void TestUserFiles::readOnlyProgramFolder()
{
    WorkDir dir;
    dir.copyImages();
    const QByteArray database = fileBytes(dir.file("velbrina.sqlite"));
    const QStringList before = entries(dir.path());
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
        BoxRecorder boxes;
        const auto w = openWindow();
        calculateShippedExample(*w);
        QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("64.57"));
        QCOMPARE(boxes.boxes, QList<ShownBox>());
    }
    QCOMPARE(entries(dir.path()), before);
    QCOMPARE(fileBytes(dir.file("velbrina.sqlite")), database);
    QFile::setPermissions(dir.path(), QFile::Permissions(0x7700));
}

QTEST_MAIN(TestUserFiles)
#include "tst_userfiles.moc"
