// Damaged reference databases: for each, the boxes the program prescribes, no crash, and the
// file's bytes unchanged afterwards.
#include "boxes.h"
#include "database.h"
#include "fixture.h"
#include "readerrors.h"
#include "widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <random>

// Runs the window, and once the database connection alone, against a SQLite file that is damaged,
// locked or accompanied by another program's leftover file, and compares boxes, field texts and
// bytes on disk with fixed expectations. A WorkDir comes first in each test, because neither the
// window nor the connection is handed its path. The BoxRecorder has to exist before the window
// opens, since boxes can already appear while the lists load. Taking the recorded boxes empties
// the recorder, so each comparison covers just the steps since the previous one. Where folder
// contents are compared, the snapshot is made after the damage, so it includes the damage itself.
class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills a table,
    // and the test then runs once per row. Renaming one of a pair without the other breaks the
    // link.
    void damagedDatabase_data();
    void damagedDatabase();
    void leftBesideWhileUsed_data();
    void leftBesideWhileUsed();
    void leftBesideAfterOpen_data();
    void leftBesideAfterOpen();
    void lockedDatabase();
    void lockedAtStart();
};

namespace {

// Each value needs a case in damage() and a row in damagedDatabase_data(). The switch has no
// default, so a value without a case would leave the database intact.
enum class Damage {
    RandomBytes,
    CutInHalf,
    TableDropped,
    ListColumnRenamed,
    FactorColumnRenamed,
    NullNumbers,
    NumbersAsText,
    Folder,
    WalMode,
    StaleWal,
    HotJournal,
};

// Changes of another program's that a read must never see: a province's degree days, and with
// it the text of a boundary item.
const QString kDegreeDaysChange =
    QStringLiteral("UPDATE Provincie SET GradiGiorno = 3000 WHERE Provincia = 'MI'");
// Must stay below kDegreeDaysChange: constants in one source file are initialised in the order
// they are defined, and this one copies the other's text.
const QString kOtherProgramsChange =
    kDegreeDaysChange
    + QStringLiteral("; UPDATE Ambiente SET Confine = 'Esterno (modificato)' "
                     "WHERE Confine = 'Esterno'");

// The box of every read while a file another program left lies beside the database.
ShownBox leftBesideBox(LeftBeside kind)
{
    const QString lead = QStringLiteral("Errore di connessione al database:\n");
    // Any kind other than Wal gets the journal text further down, so a new LeftBeside value would
    // need its own branch here.
    if (kind == LeftBeside::Wal)
        return critical("Errore Database",
                        lead
                            + "accanto al database c’è il file 'velbrina.sqlite-wal', con "
                              "modifiche che un altro programma non ha ancora scritto nel "
                              "database: finché c’è, il database non viene letto. Va rimosso (il "
                              "database resta com’era), oppure il database va aperto una volta "
                              "con il programma che l’ha lasciato.");
    // The advice differs from that for a log: removing a log leaves the database as it was,
    // whereas removing a journal can leave it half changed.
    return critical("Errore Database",
                    lead
                        + "accanto al database c’è il file 'velbrina.sqlite-journal', lasciato da "
                          "un altro programma che si è fermato a metà di una modifica del "
                          "database: finché c’è, il database non viene letto. Il database va "
                          "aperto una volta con il programma che l’ha lasciato, che annulla la "
                          "modifica; se invece il file viene rimosso, il database va "
                          "reinstallato, perché può essere rimasto a metà.");
}

// Expected from "Calcola" when a field or selection is missing. It is the last box in every row
// that has it, because the click is the last step of enterAndCompute().
const ShownBox kIncomplete = warning(
    "Inserimento non valido", "Mancano dei campi da riempire o delle selezioni da effettuare!");

// With an empty glass list the glass box shows no item, which is not "Seleziona", so choosing a
// frame looks up a transmittance for the empty name.
const ShownBox kNoTransmittance =
    warning("Attenzione", "Nessun valore di trasmittanza trovato per questa combinazione.");

// Has to run before the window opens, as the lists are read during opening.
void damage(WorkDir& dir, Damage kind)
{
    const QString path = dir.file("velbrina.sqlite");
    switch (kind) {
    case Damage::RandomBytes: {
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        std::mt19937 random(7);
        // Keeps the original size, so the content alone differs from a real database.
        QByteArray bytes(QFileInfo(path).size(), '\0');
        for (char& c : bytes)
            c = char(random());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        break;
    }
    case Damage::CutInHalf: {
        QFile file(path);
        // The first half, with the SQLite header, survives. The engine therefore still recognises
        // the format and reports a malformed image, not a file that is no database.
        file.resize(file.size() / 2);
        break;
    }
    case Damage::TableDropped:
        changeDatabase(path, {"DROP TABLE TabellaRend"});
        break;
    case Damage::ListColumnRenamed:
        // The table has the same name as the column and keeps it, so the read fails on the column
        // and not on a missing table.
        changeDatabase(path,
                       {"ALTER TABLE [Tipo di vetro] RENAME COLUMN [Tipo di vetro] TO Vetro"});
        break;
    case Damage::FactorColumnRenamed:
        // No list needs this column, so opening shows no box; the loss appears only as an empty
        // result after "Calcola".
        changeDatabase(path, {"ALTER TABLE Ambiente RENAME COLUMN Coeff TO Coefficiente"});
        break;
    case Damage::NullNumbers:
        changeDatabase(path, {"UPDATE Tabellatipochiusure SET [Resistenza supp] = NULL",
                              "UPDATE TabellaTelaioLegno SET [Trasmittanza Infisso] = NULL",
                              "UPDATE Provincie SET GradiGiorno = NULL"});
        break;
    case Damage::NumbersAsText:
        // With a decimal comma these strings are not numbers to SQLite, so even a numeric column
        // keeps them as text. Written as '4.5', the value could be converted to a number on
        // storing.
        changeDatabase(path, {"UPDATE TabellaRend SET Rendim = '0,5'",
                              "UPDATE TabellaTelaioLegno SET [Trasmittanza Infisso] = '4,5'"});
        break;
    case Damage::Folder:
        // The file has to go first, since a folder cannot be created under a name already taken.
        QFile::remove(path);
        QDir(dir.path()).mkdir("velbrina.sqlite");
        break;
    // SQLite records WAL mode in the database file itself, so it still applies to the next
    // connection after this one closes.
    case Damage::WalMode:
        // Left in WAL journal mode by another tool; closing it removed its -wal and -shm files.
        changeDatabase(path, {"PRAGMA journal_mode=WAL"});
        break;
    case Damage::StaleWal:
        // Uses the change that also renames a boundary item: the lists are read after this point,
        // so an applied change could show in them as well as in the result.
        leaveBeside(path, LeftBeside::Wal, kOtherProgramsChange);
        break;
    case Damage::HotJournal:
        leaveBeside(path, LeftBeside::HotJournal, kOtherProgramsChange);
        break;
    }
}

void chooseIfListed(QComboBox* box, const QString& text)
{
    // findText() gives -1 for a missing text and 0 for the first item, hence the comparison with
    // zero. When a damaged database leaves a list empty, the step is skipped and the missing
    // selection is left for "Calcola" to report.
    if (box->findText(text) >= 0)
        choose(box, text);
}

// A whole shutter entered as a user would, as far as the lists allow, then computed and reset.
void enterAndCompute(Widget& w)
{
    chooseIfListed(w.comboBox_Prov, "MI");
    chooseIfListed(w.comboBox_Amb, "Esterno");
    chooseIfListed(w.comboBox_impterm, "Caldaia a gasolio");
    // Typed whatever the state of the lists, so with all lists empty the surface is the only
    // input.
    typeInto(w.lineEdit_SUP, "2");
    chooseIfListed(w.comboBox_ChiuIN, "Avv. alluminio, perm. media");
    chooseIfListed(w.comboBox_ChiuFin, "Avv. coibentato, perm. molto bassa");
    // The frame goes before the glass. While the glass box shows "Seleziona" the frame looks
    // nothing up, and choosing the glass then completes the pair, so a healthy list gives one
    // lookup.
    chooseIfListed(w.comboBox_tipotelaio, "Legno");
    chooseIfListed(w.comboBox_tipovetro, "Vetro singolo");
    click(w.pushButton_CALCOLA);
}

}  // namespace

// Test table columns carry their values in QVariant, which needs the type registered. The macro
// belongs at global scope, after the enum is complete and before the first addColumn() or QFETCH
// that uses it.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(LeftBeside)

void TestFaults::damagedDatabase_data()
{
    // Rows supply their values in the order of these calls, and QFETCH finds them by the names
    // given here.
    QTest::addColumn<Damage>("kind");
    QTest::addColumn<QList<ShownBox>>("atStart");
    QTest::addColumn<QList<ShownBox>>("whileUsed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("transmittance");

    const QList<ShownBox> none;
    QTest::newRow("random bytes") << Damage::RandomBytes
                                  << allListReadErrors("file is not a database")
                                  << QList<ShownBox>{kIncomplete} << ""
                                  << "";
    QTest::newRow("cut in half") << Damage::CutInHalf
                                 << allListReadErrors("database disk image is malformed")
                                 << QList<ShownBox>{kIncomplete} << ""
                                 << "";
    // The frame and glass data are untouched, so "Legno" with "Vetro singolo" still finds 4.9. The
    // result stays empty without a box.
    QTest::newRow("table dropped")
        << Damage::TableDropped << listReadErrors(2, "no such table: TabellaRend") << none << ""
        << "4.9";
    // Boxes are listed in order of appearance: the empty glass list causes the first when "Legno"
    // is chosen, and "Calcola" the second.
    QTest::newRow("list column renamed")
        << Damage::ListColumnRenamed << listReadErrors(6, "no such column: Tipo di vetro")
        << QList<ShownBox>{kNoTransmittance, kIncomplete} << ""
        << "";
    QTest::newRow("factor column renamed") << Damage::FactorColumnRenamed << none << none << ""
                                           << "4.9";
    // The item names are intact, so the lists load. Here the first box comes from the NULL
    // transmittance of the chosen pair, not from an empty glass list, and the field left empty
    // then makes "Calcola" refuse.
    QTest::newRow("null numbers") << Damage::NullNumbers << none
                                  << QList<ShownBox>{kNoTransmittance, kIncomplete} << ""
                                  << "";
    // The stored '4,5' is expected to appear as 4.5, with a point, while the result stays empty
    // and no box is shown.
    QTest::newRow("numbers as text") << Damage::NumbersAsText << none << none << ""
                                     << "4.5";
    // The connection itself is refused here, so the same connection box comes once for each of the
    // fourteen reads at start, in place of the list read errors of the earlier rows.
    QTest::newRow("WAL journal mode")
        << Damage::WalMode
        << QList<ShownBox>(14, critical("Errore Database",
                                        "Errore di connessione al database:\n"
                                        "il file è in modalità WAL: leggerlo creerebbe altri file "
                                        "accanto. Va riportato alla modalità DELETE (PRAGMA "
                                        "journal_mode=DELETE)."))
        << QList<ShownBox>{kIncomplete} << ""
        << "";
    // Nothing of the other program's change reaches a list or the result.
    QTest::newRow("write-ahead log beside")
        << Damage::StaleWal << QList<ShownBox>(14, leftBesideBox(LeftBeside::Wal))
        << QList<ShownBox>{kIncomplete} << ""
        << "";
    QTest::newRow("hot journal beside")
        << Damage::HotJournal << QList<ShownBox>(14, leftBesideBox(LeftBeside::HotJournal))
        << QList<ShownBox>{kIncomplete} << ""
        << "";
    QTest::newRow("folder") << Damage::Folder
                            << QList<ShownBox>(14, critical("Errore Database",
                                                            "Errore di connessione al database:\n"
                                                            "disk I/O error"))
                            << QList<ShownBox>{kIncomplete} << ""
                            << "";
}

void TestFaults::damagedDatabase()
{
    QFETCH(Damage, kind);
    QFETCH(QList<ShownBox>, atStart);
    QFETCH(QList<ShownBox>, whileUsed);
    QFETCH(QString, result);
    QFETCH(QString, transmittance);
#ifdef Q_OS_WIN
    // Skips this one row only; the other rows still run on Windows.
    if (kind == Damage::Folder)
        QSKIP("SQLite's message for a folder differs on Windows; tst_windows checks it there");
#endif
    WorkDir dir;
    damage(dir, kind);
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    BoxRecorder boxes;
    const auto w = openWindow();
    const QList<ShownBox> started = boxes.take();
    QCOMPARE(started, atStart);

    enterAndCompute(*w);
    const QList<ShownBox> used = boxes.take();
    QCOMPARE(used, whileUsed);
    QCOMPARE(w->lineEdit_trasmittanza->text(), transmittance);
    QCOMPARE(w->lineEdit_Risparmio->text(), result);
    // No row yields a result, so there must be nothing to save in any of them.
    QVERIFY(!w->pushButton_SALVA->isEnabled());

    // Resetting must work without a box even though the database is still damaged.
    click(w->pushButton_PULISCI);
    QCOMPARE(boxes.take(), QList<ShownBox>());
    // Comparing the names first makes a failure print which file was added or lost; the QVERIFY
    // after it covers the contents but would only report false.
    QCOMPARE(folderBytes(dir.path()).keys(), before.keys());
    QVERIFY(folderBytes(dir.path()) == before);
}

void TestFaults::leftBesideWhileUsed_data()
{
    QTest::addColumn<LeftBeside>("kind");
    QTest::newRow("write-ahead log") << LeftBeside::Wal;
    QTest::newRow("hot journal") << LeftBeside::HotJournal;
}

// Another program leaves its file beside the database while the window is in use: "Calcola"
// shows the box and no result; once a write-ahead log is removed, the file is read as it is.
void TestFaults::leftBesideWhileUsed()
{
    QFETCH(LeftBeside, kind);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    calculateShippedExample(*w);
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("64.57"));
    // Changing the province and going back restores the inputs that gave 64.57. MI is also the
    // province whose degree days the other program's change sets to 3000.
    choose(w->comboBox_Prov, "RM");
    choose(w->comboBox_Prov, "MI");
    QCOMPARE(boxes.take(), QList<ShownBox>());

    // Placed only after the lists are read and the first calculation is done, so "Calcola" is the
    // first step to meet the file.
    leaveBeside(dir.file("velbrina.sqlite"), kind, kDegreeDaysChange);
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    click(w->pushButton_CALCOLA);
    QCOMPARE(boxes.take(), QList<ShownBox>{leftBesideBox(kind)});
    QCOMPARE(w->lineEdit_Risparmio->text(), QString());
    QVERIFY(!w->pushButton_SALVA->isEnabled());
    QCOMPARE(folderBytes(dir.path()).keys(), before.keys());
    QVERIFY(folderBytes(dir.path()) == before);

    // Only the log can simply be removed, because the database beside it is complete. Getting
    // 64.57 again shows that the 3000 degree days never reached the calculation.
    if (kind == LeftBeside::Wal) {
        QVERIFY(QFile::remove(dir.file("velbrina.sqlite-wal")));
        click(w->pushButton_CALCOLA);
        QCOMPARE(boxes.take(), QList<ShownBox>());
        QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("64.57"));
    }
}

void TestFaults::leftBesideAfterOpen_data()
{
    QTest::addColumn<LeftBeside>("kind");
    QTest::addColumn<QString>("engine");
    QTest::newRow("write-ahead log") << LeftBeside::Wal << "unable to open database file";
    // A hot journal must be rolled back into the database before a read, which means writing; the
    // expected text is the engine's refusal to do that.
    QTest::newRow("hot journal") << LeftBeside::HotJournal
                                 << "attempt to write a readonly database";
}

// A file that appears beside the database between the opening of a connection and its read is
// not applied either: the read fails with the engine's message, and nothing is made beside.
void TestFaults::leftBesideAfterOpen()
{
    QFETCH(LeftBeside, kind);
    QFETCH(QString, engine);
    WorkDir dir;
    QString error;
    const std::optional<DbConnection> connection =
        DbConnection::open(QStringLiteral("velbrina.sqlite"), error);
    // On failure this prints the reason and leaves the test, so the pointer access below is
    // reached only with an open connection.
    QVERIFY2(connection, qPrintable(error));
    leaveBeside(dir.file("velbrina.sqlite"), kind, kOtherProgramsChange);
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QVariant degreeDays;
    // The return value is the error text, empty on success, while the value read comes back
    // through degreeDays. Both are checked, so a failed read must not deliver a value as well.
    const std::optional<QString> failure =
        connection->firstValue("SELECT GradiGiorno FROM Provincie WHERE [Provincia] = ?",
                               QStringLiteral("MI"), degreeDays);
    QCOMPARE(failure, std::optional<QString>(engine));
    QVERIFY(degreeDays.isNull());
    QCOMPARE(folderBytes(dir.path()).keys(), before.keys());
    QVERIFY(folderBytes(dir.path()) == before);
}

// Another program holds the database under an exclusive lock after the lists were read: every
// read waits for the engine's busy timeout and then fails as its behaviour says.
void TestFaults::lockedDatabase()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    const QByteArray before = fileBytes(dir.file("velbrina.sqlite"));
    {
        SqlFile lock(dir.file("velbrina.sqlite"));
        // An exclusive lock keeps other connections from reading as well as writing. Nothing is
        // changed under it, so the ROLLBACK leaves the file's bytes as they were.
        QVERIFY(lock.exec("BEGIN EXCLUSIVE"));

        // This failed read shows only as an empty resistance field; the box list compared below
        // has no entry for it.
        choose(w->comboBox_ChiuIN, "Avv. alluminio, perm. media");
        QCOMPARE(w->lineEdit_ResIN->text(), QString());
        choose(w->comboBox_tipotelaio, "Legno");
        choose(w->comboBox_tipovetro, "Vetro singolo");
        // One box for the three choices: only the glass completes a pair to look up, so only that
        // choice reports the lock.
        QCOMPARE(boxes.take(),
                 QList<ShownBox>{critical("Errore database",
                                          "Errore durante la lettura della trasmittanza:\n"
                                          "database is locked")});
        QCOMPARE(w->lineEdit_trasmittanza->text(), QString());

        QVERIFY(lock.exec("ROLLBACK"));
    }
    // A different glass makes the selection change and so triggers a new lookup. Finding 3.2 for
    // it with "Legno" shows that the earlier failure does not block later reads.
    choose(w->comboBox_tipovetro, "Doppio vetro 4-6-4");
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("3.2"));
    QCOMPARE(boxes.boxes, QList<ShownBox>());
    QCOMPARE(fileBytes(dir.file("velbrina.sqlite")), before);
}

// Another program holds the database under an exclusive lock while the program starts: each
// read waits only briefly, the fourteen read errors come in their order, then the window.
void TestFaults::lockedAtStart()
{
    WorkDir dir;
    {
        // The lock is taken before the window exists, so even the first list read meets it. The
        // window is declared later in this block and is therefore destroyed before the lock
        // object.
        SqlFile lock(dir.file("velbrina.sqlite"));
        QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
        BoxRecorder boxes;
        const auto w = openWindow();
        QCOMPARE(boxes.boxes, allListReadErrors("database is locked"));
        QVERIFY(w->isVisible());
        // A list whose read failed has no items at all, not even "Seleziona".
        QCOMPARE(w->comboBox_Prov->count(), 0);
        QVERIFY(lock.exec("ROLLBACK"));
    }
}

// Provides main() with the QApplication that widgets require. The moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same source
// file.
QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
