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

#include "numbertext.h"
#include "referenceranges.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <future>
#include <numeric>
#include <random>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

class TestDatabaseReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedDatabase_data();
    void damagedDatabase();
    void bitFlipsOfTheExample();
    void valueAtItsBounds_data();
    void valueAtItsBounds();
    void itemTwiceWhereLookedUp_data();
    void itemTwiceWhereLookedUp();
    void leftBesideWhileUsed_data();
    void leftBesideWhileUsed();
    void leftBesideAfterOpen_data();
    void leftBesideAfterOpen();
    void lockedDatabase();
    void lockedAtStart();
    void lockedBriefly();
    void removedAfterStart();
    void frameWithoutTable();
};

namespace {

enum class Damage {
    Changed,  // the statements of the row's `change` run on the shipped database
    RandomBytes,
    Junk,
    CutInHalf,
    ListColumnRenamed,
    FactorColumnRenamed,
    NullNumbers,
    NumbersAsText,
    Folder,
    WalMode,
    WalWriteVersion,  // only byte 18 of the header says WAL (2), byte 19 says rollback (1)
    WalReadVersion,   // only byte 19 says WAL
    StaleWal,
    HotJournal,
    EmptyWal,
    EmptyJournal,
};

// Changes of another program's that a read must never see: a province's degree days, and with
// it the text of a boundary item.
const QString kDegreeDaysChange =
    QStringLiteral("UPDATE Provincie SET GradiGiorno = 3000 WHERE Provincia = 'MI'");
const QString kOtherProgramsChange =
    kDegreeDaysChange
    + QStringLiteral("; UPDATE Ambiente SET Confine = 'Esterno (modificato)' "
                     "WHERE Confine = 'Esterno'");

// The box of every read while a file another program left lies beside the database.
ShownBox leftBesideBox(LeftBeside kind)
{
    const QString lead = QStringLiteral("Errore di connessione al database:\n");
    if (kind == LeftBeside::Wal)
        return critical("Errore Database",
                        lead
                            + "accanto al database c’è il file 'velbrina.sqlite-wal', con "
                              "modifiche che un altro programma non ha ancora scritto nel "
                              "database: finché c’è, il database non viene letto. Va rimosso (il "
                              "database resta com’era), oppure il database va aperto una volta "
                              "con il programma che l’ha lasciato.");
    return critical("Errore Database",
                    lead
                        + "accanto al database c’è il file 'velbrina.sqlite-journal', lasciato da "
                          "un altro programma che si è fermato a metà di una modifica del "
                          "database: finché c’è, il database non viene letto. Il database va "
                          "aperto una volta con il programma che l’ha lasciato, che annulla la "
                          "modifica; se invece il file viene rimosso, il database va "
                          "reinstallato, perché può essere rimasto a metà.");
}

const ShownBox kIncomplete = warning(
    "Inserimento non valido", "Mancano dei campi da riempire o delle selezioni da effettuare!");

// Stands in a row for the box before the first result from a file that is not the shipped one,
// which names the file of the test's own folder.
const ShownBox kNotShippedHere = warning("Attenzione", "(not the shipped database)");

// With an empty glass list the glass box shows no item, which is not "Seleziona", so choosing a
// frame looks up a transmittance for the empty name.
const ShownBox kNoTransmittance =
    warning("Attenzione", "Nessun valore di trasmittanza trovato per questa combinazione.");

// The program's message for a view in a list table's place.
QString asView(const QString& table)
{
    return "nel database le voci " + amongFor(table)
           + " sono in una vista e non in una tabella (nel file: vista " + table
           + "): non dicono quale sia l’ultima, da mostrare all’avvio, e l’elenco parte da "
             "'Seleziona'. "
           + kRepairOrRestoreSentence;
}

// The program's message for a list with more items than a list can show.
QString tooManyItems(const QString& table)
{
    return "nel database ci sono più voci " + amongFor(table)
           + " di quante un elenco ne possa mostrare (nel file: tabella " + table + "). "
           + kRepairOrRestoreSentence;
}

// What the default read of a list gives when its table is a view: where SQLite gives the view's
// rows no rowid at all (the SQLite compiled into the Windows program), the engine's message at
// once; where it gives them a NULL one (Debian's library), `otherwise`: the program's message,
// or the stopped read of a view that never ends.
QString onView(const QString& otherwise)
{
#ifdef Q_OS_WIN
    (void)otherwise;
    return engineFailure("no such column: rowid");
#else
    return otherwise;
#endif
}

// What enterAndCompute() meets when list `list` is empty: without a province, a boundary or a
// system the calculation stops without a word; without a shutter or a frame a field stays
// empty; without the glass list the frame is looked up with the empty name too.
QList<ShownBox> withoutList(int list)
{
    if (list == 6)
        return {kNoTransmittance, kIncomplete};
    return list >= 3 ? QList<ShownBox>{kIncomplete} : QList<ShownBox>{};
}

void damage(WorkDir& dir, Damage kind, const QStringList& change)
{
    const QString path = dir.file("velbrina.sqlite");
    switch (kind) {
    case Damage::Changed:
        changeDatabase(path, change);
        break;
    case Damage::RandomBytes: {
        std::mt19937 random(7);
        QByteArray bytes(QFileInfo(path).size(), '\0');
        for (char& c : bytes)
            c = char(random());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        break;
    }
    case Damage::Junk: {
        QByteArray junk;
        for (int i = 0; i < 4096; ++i)
            junk.append(char((i * 7919 + 13) % 251));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(junk);
        break;
    }
    case Damage::CutInHalf: {
        QFile file(path);
        file.resize(file.size() / 2);
        break;
    }
    case Damage::ListColumnRenamed:
        changeDatabase(path,
                       {"ALTER TABLE [Tipo di vetro] RENAME COLUMN [Tipo di vetro] TO Vetro"});
        break;
    case Damage::FactorColumnRenamed:
        changeDatabase(path, {"ALTER TABLE Ambiente RENAME COLUMN Coeff TO Coefficiente"});
        break;
    case Damage::NullNumbers:
        changeDatabase(path, {"UPDATE Tabellatipochiusure SET [Resistenza supp] = NULL",
                              "UPDATE TabellaTelaioLegno SET [Trasmittanza Infisso] = NULL",
                              "UPDATE Provincie SET GradiGiorno = NULL"});
        break;
    case Damage::NumbersAsText:
        changeDatabase(path, {"UPDATE TabellaRend SET Rendim = '0,5'",
                              "UPDATE TabellaTelaioLegno SET [Trasmittanza Infisso] = '4,5'"});
        break;
    case Damage::Folder:
        QFile::remove(path);
        QDir(dir.path()).mkdir("velbrina.sqlite");
        break;
    case Damage::WalMode:
        // Left in WAL journal mode by another tool; closing it removed its -wal and -shm files.
        changeDatabase(path, {"PRAGMA journal_mode=WAL"});
        break;
    case Damage::WalWriteVersion:
    case Damage::WalReadVersion: {
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.seek(kind == Damage::WalWriteVersion ? 18 : 19);
        file.write("\x02", 1);
        break;
    }
    case Damage::StaleWal:
        leaveBeside(path, LeftBeside::Wal, kOtherProgramsChange);
        break;
    case Damage::HotJournal:
        leaveBeside(path, LeftBeside::HotJournal, kOtherProgramsChange);
        break;
    case Damage::EmptyWal:
    case Damage::EmptyJournal: {
        QFile file(path + (kind == Damage::EmptyWal ? "-wal" : "-journal"));
        file.open(QIODevice::WriteOnly);
        break;
    }
    }
}

void chooseIfListed(QComboBox* box, const QString& text)
{
    if (box->findText(text) >= 0)
        choose(box, text);
}

// The result of enterAndCompute() from the shipped values.
const QString kResult = QStringLiteral("92.38");

// A whole shutter entered as a user would, as far as the lists allow, then computed.
void enterAndCompute(Widget& w)
{
    chooseIfListed(w.comboBox_Prov, "MI");
    chooseIfListed(w.comboBox_Amb, "Esterno");
    chooseIfListed(w.comboBox_impterm, "Caldaia a gasolio");
    typeInto(w.lineEdit_SUP, "2");
    chooseIfListed(w.comboBox_ChiuIN, "Avv. alluminio, perm. media");
    chooseIfListed(w.comboBox_ChiuFin, "Avv. coibentato, perm. molto bassa");
    chooseIfListed(w.comboBox_tipotelaio, "Legno");
    chooseIfListed(w.comboBox_tipovetro, "Vetro singolo");
    click(w.pushButton_CALCOLA);
}

}  // namespace

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(LeftBeside)

void TestDatabaseReader::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The program configures the engine before its first connection; nothing else in its process
    // uses SQLite. Here the test's own connections come after that too.
    WorkDir dir;
    QString error;
    QVERIFY2(DbConnection::open(dir.file(QStringLiteral("velbrina.sqlite")), error),
             qPrintable(error));
#ifdef Q_OS_UNIX
    // A fault that let an endless read grow in temporary files or in memory would fill this
    // machine's disk or memory within a minute: here a write past 512 MB in one file fails, and
    // so does an allocation past 4 GB of address space (this suite takes under 300 MB; not
    // under AddressSanitizer, which reserves terabytes of it).
    std::signal(SIGXFSZ, SIG_IGN);
    const auto lower = [](int resource, rlim_t most) {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0)
            return false;
        limit.rlim_cur = std::min(limit.rlim_max, most);
        return setrlimit(resource, &limit) == 0;
    };
    QVERIFY(lower(RLIMIT_FSIZE, rlim_t(512) << 20));
#ifndef __SANITIZE_ADDRESS__
    QVERIFY(lower(RLIMIT_AS, rlim_t(4) << 30));
#endif
#endif
}

void TestDatabaseReader::damagedDatabase_data()
{
    QTest::addColumn<Damage>("kind");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QList<ShownBox>>("atStart");
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QList<ShownBox>>("whileUsed");
    QTest::addColumn<QString>("transmittance");
    QTest::addColumn<QString>("result");

    const QList<ShownBox> none;
    const QStringList shipped = shippedLists();
    const auto row = [](const char* name, Damage kind, const QStringList& change = {}) -> auto&
    {
        return QTest::newRow(name) << kind << change;
    };
    const auto changed = [&row](const char* name, const QStringList& change) -> auto&
    {
        return row(name, Damage::Changed, change);
    };

    // Files that are no database, or not all of one.
    row("random bytes", Damage::RandomBytes) << allListReadErrors("file is not a database")
                                             << emptyLists() << QList<ShownBox>{kIncomplete} << ""
                                             << "";
    row("4 KiB of junk", Damage::Junk) << allListReadErrors("file is not a database")
                                       << emptyLists() << QList<ShownBox>{kIncomplete} << ""
                                       << "";
    row("cut in half", Damage::CutInHalf) << allListReadErrors("database disk image is malformed")
                                          << emptyLists() << QList<ShownBox>{kIncomplete} << ""
                                          << "";
#ifdef Q_OS_WIN
    const QString folderError = QStringLiteral("unable to open database file");
#else
    const QString folderError = QStringLiteral("disk I/O error");
#endif
    row("folder", Damage::Folder) << QList<ShownBox>(
        14, critical("Errore Database",
                     "Errore di connessione al database:\n" + engineFailure(folderError)))
                                  << emptyLists() << QList<ShownBox>{kIncomplete} << ""
                                  << "";

    // A table or column missing: only its own reads fail. An empty list shows no item, which is
    // not "Seleziona": the lookup of the empty name finds no row.
    for (int list = 0; list < 7; ++list) {
        const QString table = QString::fromUtf8(kListReads[list].table);
        const QByteArray name = "list table dropped: " + table.toUtf8();
        changed(name.constData(), {QStringLiteral("DROP TABLE [%1]").arg(table)})
            << listReadErrors(list, "no such table: " + table) << shippedListsBut(list, "0:")
            << withoutList(list) << (list >= 5 ? "" : "4.9") << "";
    }
    // A read that fails at its last row, not at its start: the list's boxes, never a part of it.
    changed("error at the last row",
            {"ALTER TABLE [Tipo di vetro] RENAME TO Vetri",
             "CREATE VIEW [Tipo di vetro] AS SELECT [Tipo di vetro] FROM Vetri "
             "UNION ALL SELECT abs(-9223372036854775807 - 1)"})
        << QList<ShownBox>{allItemsError(6, engineFailure("integer overflow")),
                           defaultError(6, onView(asView("Tipo di vetro")))}
        << shippedListsBut(6, "0:") << withoutList(6) << ""
        << "";
    row("list column renamed", Damage::ListColumnRenamed)
        << listReadErrors(6, "no such column: Tipo di vetro") << shippedListsBut(6, "0:")
        << QList<ShownBox>{kNoTransmittance, kIncomplete} << ""
        << "";
    row("factor column renamed", Damage::FactorColumnRenamed) << none << shipped << none << "4.9"
                                                              << "";
    // A table without rowid reads its items, in the order of its key, but not its default: the
    // list starts on "Seleziona", not on its first item.
    changed("list table without rowid",
            {"ALTER TABLE [Tipo di vetro] RENAME TO Vetri",
             "CREATE TABLE [Tipo di vetro] ([Tipo di vetro] TEXT PRIMARY KEY) WITHOUT ROWID",
             "INSERT INTO [Tipo di vetro] SELECT [Tipo di vetro] FROM Vetri"})
        << QList<ShownBox>{defaultError(6, engineFailure("no such column: rowid"))} << shipped
        << QList<ShownBox>{kNotShippedHere} << "4.9" << kResult;
    changed("empty list table", {"DELETE FROM TabellaRend"})
        << none << shippedListsBut(2, "0:") << none << "4.9"
        << "";

    // Values that are no number: the prescribed silence of the calculation, a text shown as
    // stored, and a typed check that refuses it.
    row("null numbers", Damage::NullNumbers)
        << none << shipped << QList<ShownBox>{kNoTransmittance, kIncomplete} << ""
        << "";
    row("numbers as text", Damage::NumbersAsText) << none << shipped << none << "4.5"
                                                  << "";
    changed("resistance as a word", {"UPDATE Tabellatipochiusure SET [Resistenza supp] = 'media' "
                                     "WHERE [Tipo di chiusura] = 'Avv. alluminio, perm. media'"})
        << none << shipped
        << QList<ShownBox>{warning("Errore di inserimento",
                                   "Assicurati di aver inserito solo valori numerici.")}
        << "4.9"
        << "";

    // A number outside its range, or not finite, is never shown or used: its read fails with a
    // box that names the table, the item and the value.
    const auto calculationBox = [](const char* line, const QString& reason) {
        return QList<ShownBox>{
            critical("Errore database", QString::fromUtf8(line) + '\n' + reason)};
    };
    const auto shutterBox = [](const char* which, const QString& reason) {
        return QList<ShownBox>{
            critical("Errore database", "Errore durante la lettura della resistenza della "
                                        "chiusura "
                                            + QString::fromUtf8(which) + ":\n" + reason),
            kIncomplete};
    };
    const char* const degreeDaysLine = "Errore durante la lettura dei gradi giorno:";
    const char* const systemLine = "Errore durante la lettura del fattore dell’impianto termico:";
    changed("degree days, a bit flipped",
            {"UPDATE Provincie SET GradiGiorno = -30364 WHERE Provincia = 'MI'"})
        << none << shipped
        << calculationBox(degreeDaysLine, outOfRange("Provincie", "GradiGiorno", "MI", "-30364",
                                                     "oltre 600 e fino a 6000"))
        << "4.9"
        << "";
    changed("degree days out of range",
            {"UPDATE Provincie SET GradiGiorno = 1e308 WHERE Provincia = 'MI'"})
        << none << shipped
        << calculationBox(degreeDaysLine, outOfRange("Provincie", "GradiGiorno", "MI", "1e+308",
                                                     "oltre 600 e fino a 6000"))
        << "4.9"
        << "";
    changed("coefficient out of range", {"UPDATE Ambiente SET Coeff = 0 WHERE Confine = 'Esterno'"})
        << none << shipped
        << calculationBox("Errore durante la lettura del coefficiente dell’ambiente di confine:",
                          outOfRange("Ambiente", "Coeff", "Esterno", "0.0", "da 0.4 a 1"))
        << "4.9"
        << "";
    changed("heating factor out of range",
            {"UPDATE TabellaRend SET Rendim = -1.3 WHERE [Impianto termico] = 'Caldaia a gasolio'"})
        << none << shipped
        << calculationBox(systemLine, outOfRange("TabellaRend", "Rendim", "Caldaia a gasolio",
                                                 "-1.3", "da 0.06 a 2.71"))
        << "4.9"
        << "";
    changed(
        "heating factor not finite, stored as text",
        {"UPDATE TabellaRend SET Rendim = 'nan' WHERE [Impianto termico] = 'Caldaia a gasolio'"})
        << none << shipped
        << calculationBox(systemLine, outOfRange("TabellaRend", "Rendim", "Caldaia a gasolio",
                                                 "nan", "da 0.06 a 2.71"))
        << "4.9"
        << "";
    changed("final resistance not finite, stored as text",
            {"UPDATE Tabellatipochiusurefinali SET [Resistenza supp] = 'inf' "
             "WHERE [Tipo di chiusura] = 'Avv. coibentato, perm. molto bassa'"})
        << none << shipped
        << shutterBox("finale",
                      outOfRange("Tabellatipochiusurefinali", "Resistenza supp",
                                 "Avv. coibentato, perm. molto bassa", "inf", "da 0.08 a 0.455"))
        << "4.9"
        << "";
    changed("initial resistance out of range",
            {"UPDATE Tabellatipochiusure SET [Resistenza supp] = 0.8 "
             "WHERE [Tipo di chiusura] = 'Avv. alluminio, perm. media'"})
        << none << shipped
        << shutterBox("iniziale",
                      outOfRange("Tabellatipochiusure", "Resistenza supp",
                                 "Avv. alluminio, perm. media", "0.8", "da 0.08 a 0.455"))
        << "4.9"
        << "";
    changed("transmittance out of range",
            {"UPDATE TabellaTelaioLegno SET [Trasmittanza Infisso] = -2.8 "
             "WHERE [Tipo di vetro] = 'Vetro singolo'"})
        << none << shipped
        << QList<ShownBox>{critical("Errore database",
                                    "Errore durante la lettura della trasmittanza:\n"
                                        + outOfRange("TabellaTelaioLegno", "Trasmittanza Infisso",
                                                     "Vetro singolo", "-2.8", "da 0.7 a 7")),
                           kIncomplete}
        << ""
        << "";
    changed("initial resistance as a blob",
            {"UPDATE Tabellatipochiusure SET [Resistenza supp] = CAST('45' AS BLOB) "
             "WHERE [Tipo di chiusura] = 'Avv. alluminio, perm. media'"})
        << none << shipped
        << shutterBox("iniziale",
                      outOfRange("Tabellatipochiusure", "Resistenza supp",
                                 "Avv. alluminio, perm. media", "45", "da 0.08 a 0.455"))
        << "4.9"
        << "";

    // An item twice fails its list's read, which names it, wherever the copy lies; a copy as the
    // last row would otherwise have been the list's default.
    const struct {
        const char* name;
        int list;
        const char* copy;
        const char* item;
        const char* column;
    } duplicates[] = {
        {"item twice: provinces", 0,
         "INSERT INTO Provincie (rowid, Provincia, GradiGiorno) VALUES (0, 'MI', 3000)", "MI",
         "Provincia"},
        {"item twice: boundaries", 1,
         "INSERT INTO Ambiente (rowid, Confine, Coeff) VALUES (0, 'Esterno', 0.5)", "Esterno",
         "Confine"},
        {"item twice: heating systems", 2,
         "INSERT INTO TabellaRend (rowid, [Impianto termico], Rendim) "
         "VALUES (0, 'Caldaia a gasolio', 1.0)",
         "Caldaia a gasolio", "Impianto termico"},
        {"item twice: initial shutters, as the last row", 3,
         "INSERT INTO Tabellatipochiusure VALUES ('Avv. alluminio, perm. media', 0.1)",
         "Avv. alluminio, perm. media", "Tipo di chiusura"},
        {"item twice: final shutters, as the last row", 4,
         "INSERT INTO Tabellatipochiusurefinali "
         "VALUES ('Avv. coibentato, perm. molto bassa', 0.3)",
         "Avv. coibentato, perm. molto bassa", "Tipo di chiusura"},
        {"item twice: frames", 5, "INSERT INTO [Tipo di telaio] VALUES ('PVC')", "PVC",
         "Tipo di telaio"},
        {"item twice: glass", 6,
         "INSERT INTO [Tipo di vetro] (rowid, [Tipo di vetro]) VALUES (0, 'Vetro singolo')",
         "Vetro singolo", "Tipo di vetro"},
    };
    for (const auto& d : duplicates) {
        const QString table = QString::fromUtf8(kListReads[d.list].table);
        changed(d.name, {d.copy}) << QList<ShownBox>{allItemsError(
            d.list, itemTwice(d.item, table, d.column))}
                                  << shippedListsBut(d.list, "0:") << withoutList(d.list)
                                  << (d.list >= 5 ? "" : "4.9") << "";
    }
    // The engine compares the items of a column declared COLLATE NOCASE without their case: the
    // lookup of "MI" would read the row 'mi' first. Both are listed, as different texts, and the
    // lookup of either finds both rows and is refused, naming both spellings.
    const auto collated = [](const char* collation, const char* table, const char* key,
                             const char* value, const char* copy) {
        return QStringList{
            QStringLiteral("ALTER TABLE %1 RENAME TO Vecchia").arg(table),
            QStringLiteral("CREATE TABLE %1 (%2 TEXT COLLATE %4, %3)")
                .arg(table, key, value, collation),
            QStringLiteral("INSERT INTO %1 (rowid, %2, %3) VALUES %4").arg(table, key, value, copy),
            QStringLiteral("INSERT INTO %1 (%2, %3) SELECT %2, %3 FROM Vecchia ORDER BY rowid")
                .arg(table, key, value),
            QStringLiteral("DROP TABLE Vecchia")};
    };
    const auto withoutCase = [&collated](const char* table, const char* key, const char* value,
                                         const char* copy) {
        return collated("NOCASE", table, key, value, copy);
    };
    changed("item twice as the engine compares it: provinces",
            withoutCase("Provincie", "Provincia", "GradiGiorno", "(0, 'mi', 3000)"))
        << none << shippedListsBut(0, "109:Seleziona")
        << calculationBox(degreeDaysLine, itemTwice("MI", "Provincie", "Provincia", {"mi", "MI"}))
        << "4.9"
        << "";
    // The box names at most four of the spellings the engine takes for one item, in the order of
    // the table (COLLATE RTRIM: trailing blanks do not count): four are all named, of five the
    // last, 'MI' itself, is left out.
    changed("four spellings as the engine compares them",
            collated("RTRIM", "Provincie", "Provincia", "GradiGiorno",
                     "(-2, 'MI ', 3000), (-1, 'MI  ', 3000), (0, 'MI   ', 3000)"))
        << none << shippedListsBut(0, "111:Seleziona")
        << calculationBox(degreeDaysLine,
                          itemTwice("MI", "Provincie", "Provincia", {"MI ", "MI  ", "MI   ", "MI"}))
        << "4.9"
        << "";
    changed("five spellings as the engine compares them",
            collated("RTRIM", "Provincie", "Provincia", "GradiGiorno",
                     "(-3, 'MI ', 3000), (-2, 'MI  ', 3000), (-1, 'MI   ', 3000), "
                     "(0, 'MI    ', 3000)"))
        << none << shippedListsBut(0, "112:Seleziona")
        << calculationBox(degreeDaysLine, itemTwice("MI", "Provincie", "Provincia",
                                                    {"MI ", "MI  ", "MI   ", "MI    "}))
        << "4.9"
        << "";
    changed("item twice as the engine compares it: boundaries",
            withoutCase("Ambiente", "Confine", "Coeff", "(0, 'esterno', 0.5)"))
        << none << shippedListsBut(1, "8:Seleziona")
        << calculationBox("Errore durante la lettura del coefficiente dell’ambiente di confine:",
                          itemTwice("Esterno", "Ambiente", "Confine", {"esterno", "Esterno"}))
        << "4.9"
        << "";
    // A table that is no list: the transmittance's lookup goes on to a second row for the glass.
    changed("item twice in a frame's table",
            {"INSERT INTO TabellaTelaioLegno (rowid, [Tipo di vetro], [Trasmittanza Infisso]) "
             "VALUES (-1, 'Vetro singolo', 4.2)"})
        << none << shipped
        << QList<ShownBox>{critical("Errore database",
                                    "Errore durante la lettura della trasmittanza:\n"
                                        + itemTwice("Vetro singolo", "TabellaTelaioLegno",
                                                    "Tipo di vetro")),
                           kIncomplete}
        << ""
        << "";

    // A default that is no item of the list: the box, and the list starts on "Seleziona" where
    // it holds one, on no item where it does not.
    changed("no Seleziona", {"DELETE FROM Ambiente WHERE Confine = 'Seleziona'"})
        << QList<ShownBox>{defaultError(1, "nel database manca la voce 'Seleziona' fra gli "
                                           "ambienti di confine (nel file: tabella Ambiente): "
                                           "l’elenco parte senza nessuna voce scelta. "
                                               + kRepairOrRestoreSentence)}
        << shippedListsBut(1, "6:") << QList<ShownBox>{kNotShippedHere} << "4.9" << kResult;
    changed("Seleziona NULL",
            {"DROP TABLE Ambiente", "CREATE TABLE Ambiente (Confine TEXT, Coeff REAL)",
             "INSERT INTO Ambiente VALUES ('Esterno', 1.0)",
             "INSERT INTO Ambiente VALUES ('Seleziona', NULL)",
             "INSERT INTO Ambiente VALUES (NULL, NULL)"})
        << QList<ShownBox>{defaultError(1, "nel database l’ultima voce fra gli ambienti di "
                                           "confine, da mostrare all’avvio, è vuota (NULL) (nel "
                                           "file: tabella Ambiente): l’elenco parte da "
                                           "'Seleziona'. "
                                               + kRepairOrRestoreSentence)}
        << shippedListsBut(1, "3:Seleziona") << QList<ShownBox>{kNotShippedHere} << "4.9"
        << kResult;
    changed("plain view", {"ALTER TABLE [Tipo di telaio] RENAME TO Telai",
                           "CREATE VIEW [Tipo di telaio] AS SELECT * FROM Telai"})
        << QList<ShownBox>{defaultError(5, onView(asView("Tipo di telaio")))} << shipped
        << QList<ShownBox>{kNotShippedHere} << "4.9" << kResult;

    // Reads bounded in rows, size and steps: each ends in its read's box.
    const QString endless =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ");
    const QString stopped =
        "la lettura era troppo lunga ed è stata fermata: il file non è il database fornito con "
        "il programma. "
        + kRepairOrRestoreSentence;
    changed(
        "endless view: provinces",
        {"DROP TABLE Provincie", "CREATE VIEW Provincie AS " + endless
                                     + "SELECT 'P' || i AS Provincia, 2000 AS GradiGiorno FROM n"})
        << QList<ShownBox>{allItemsError(0, tooManyItems("Provincie")),
                           defaultError(0, onView(stopped))}
        << shippedListsBut(0, "0:")
        << calculationBox("Errore durante la lettura dei gradi giorno:", stopped) << "4.9"
        << "";
    changed("endless view: glass",
            {"DROP TABLE [Tipo di vetro]", "CREATE VIEW [Tipo di vetro] AS " + endless
                                               + "SELECT 'V' || i AS [Tipo di vetro] FROM n"})
        << QList<ShownBox>{allItemsError(6, tooManyItems("Tipo di vetro")),
                           defaultError(6, onView(stopped))}
        << shippedListsBut(6, "0:") << QList<ShownBox>{kNoTransmittance, kIncomplete} << ""
        << "";
    changed("endless view: transmittance",
            {"DROP TABLE TabellaTelaioLegno",
             "CREATE VIEW TabellaTelaioLegno AS " + endless
                 + "SELECT 'V' || i AS [Tipo di vetro], 3.0 AS [Trasmittanza Infisso] FROM n"})
        << none << shipped
        << QList<ShownBox>{critical("Errore database",
                                    "Errore durante la lettura della trasmittanza:\n" + stopped),
                           kIncomplete}
        << ""
        << "";
    changed("endless column: boundary coefficient",
            {"ALTER TABLE Ambiente RENAME TO Ambienti",
             "CREATE VIEW Ambiente AS SELECT Confine, (" + endless
                 + "SELECT count(*) FROM n) AS Coeff FROM Ambienti"})
        << QList<ShownBox>{defaultError(1, onView(asView("Ambiente")))} << shipped
        << calculationBox("Errore durante la lettura del coefficiente dell’ambiente di confine:",
                          stopped)
        << "4.9"
        << "";
    changed("endless column: final resistance",
            {"ALTER TABLE Tabellatipochiusurefinali RENAME TO Finali",
             "CREATE VIEW Tabellatipochiusurefinali AS SELECT [Tipo di chiusura], (" + endless
                 + "SELECT count(*) FROM n) AS [Resistenza supp] FROM Finali"})
        << QList<ShownBox>{defaultError(4, onView(asView("Tabellatipochiusurefinali")))} << shipped
        << QList<ShownBox>{critical("Errore database",
                                    "Errore durante la lettura della resistenza della chiusura "
                                    "finale:\n"
                                        + stopped),
                           kIncomplete}
        << "4.9"
        << "";
    // A read that ends, but only after more of the engine's steps than its budget (the view
    // first counts, about 17 steps a number): refused as an endless one, and one just under the
    // budget is read (10 million steps: the limit lies between 550,000 and 600,000).
    const auto countingFirst = [](int count) {
        return QStringList{QStringLiteral("ALTER TABLE Provincie RENAME TO Province"),
                           QStringLiteral("CREATE VIEW Provincie AS SELECT Provincia, GradiGiorno "
                                          "FROM Province WHERE (WITH RECURSIVE n(i) AS (SELECT 1 "
                                          "UNION ALL SELECT i + 1 FROM n WHERE i < %1) SELECT "
                                          "count(*) FROM n) = %1")
                               .arg(count)};
    };
    changed("long read just inside the step budget", countingFirst(530000))
        << QList<ShownBox>{defaultError(0, onView(asView("Provincie")))} << shipped
        << QList<ShownBox>{kNotShippedHere} << "4.9" << kResult;
    changed("long read just outside the step budget", countingFirst(650000))
        << QList<ShownBox>{allItemsError(0, stopped), defaultError(0, onView(stopped))}
        << shippedListsBut(0, "0:")
        << calculationBox("Errore durante la lettura dei gradi giorno:", stopped) << "4.9"
        << "";
    // The schema is not trusted: a view may not read the engine's own tables of the schema.
    changed("view reading the schema",
            {"ALTER TABLE [Tipo di vetro] RENAME TO Vetri",
             "CREATE VIEW [Tipo di vetro] AS SELECT [Tipo di vetro] FROM Vetri "
             "UNION ALL SELECT name FROM pragma_table_info('Provincie')"})
        << listReadErrors(6, "unsafe use of virtual table \"pragma_table_info\"")
        << shippedListsBut(6, "0:") << withoutList(6) << ""
        << "";
    // A list as long as the window shows one, in items and in text, and one item or one
    // character more: the glass list's own items and, before them, items "V1", "V2", … or items
    // of 100,000 characters each.
    const QVariantList glass =
        SqlFile(builtFile(QStringLiteral("velbrina.sqlite")), SqlFile::ReadOnly)
            .rows(QStringLiteral("SELECT count(*), sum(length([Tipo di vetro])) "
                                 "FROM [Tipo di vetro]"))
            .value(0);
    const qsizetype glassItems = glass.value(0).toLongLong();
    const qsizetype glassText = glass.value(1).toLongLong();
    const auto longerList = [](qsizetype items, const QString& item) {
        return QStringList{
            QStringLiteral("INSERT INTO [Tipo di vetro] (rowid, [Tipo di vetro]) SELECT -i, %2 "
                           "FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < %1) SELECT i FROM n)")
                .arg(items)
                .arg(item)};
    };
    const QString tooMany = tooManyItems("Tipo di vetro");
    changed("list of 200,000 items", longerList(200000 - glassItems, "'V' || i"))
        << none << shippedListsBut(6, "200000:Seleziona") << QList<ShownBox>{kNotShippedHere}
        << "4.9" << kResult;
    changed("list of 200,001 items", longerList(200001 - glassItems, "'V' || i"))
        << QList<ShownBox>{allItemsError(6, tooMany)} << shippedListsBut(6, "0:") << withoutList(6)
        << ""
        << "";
    // Each added item 100,000 characters long, the first of them shorter by the list's own text.
    const auto longItems = [](qsizetype text) {
        return QStringLiteral("printf('%0*d', iif(i = 1, ") + QString::number(100000 - text)
               + QStringLiteral(", 100000), i)");
    };
    changed("list of 8,000,000 characters", longerList(80, longItems(glassText)))
        << none << shippedListsBut(6, "87:Seleziona") << QList<ShownBox>{kNotShippedHere} << "4.9"
        << kResult;
    changed("list of 8,000,001 characters", longerList(80, longItems(glassText - 1)))
        << QList<ShownBox>{allItemsError(6, tooMany)} << shippedListsBut(6, "0:") << withoutList(6)
        << ""
        << "";
    // A view that sorts an endless list of large rows: the sort grows in the engine's memory,
    // never in temporary files, up to the engine's limit.
    changed("sorted endless view: provinces",
            {"DROP TABLE Provincie",
             "CREATE VIEW Provincie AS " + endless
                 + "SELECT printf('%.*c', 45000, 'x') || i AS Provincia, 2000 AS GradiGiorno "
                   "FROM n ORDER BY Provincia"})
        << QList<ShownBox>{allItemsError(0, engineFailure("out of memory")),
                           defaultError(0, onView(stopped))}
        << shippedListsBut(0, "0:")
        << calculationBox("Errore durante la lettura dei gradi giorno:", stopped) << "4.9"
        << "";
    // A schema that needs more of the engine's memory than its limit, and one just under it:
    // the engine holds each added table's default value, a list of 10,000 items, as 10,000
    // expressions. Debian's library counts about 0.57 MB for each table, and the limit lies
    // between 110 and 112 such tables; the Windows program's own SQLite counts the same schema
    // about a fifth larger (between 90 and 95 tables).
#ifdef Q_OS_WIN
    const int tablesInside = 82, tablesOutside = 104;
#else
    const int tablesInside = 100, tablesOutside = 122;
#endif
    const auto largeSchema = [](int tables) {
        QStringList statements{QStringLiteral("BEGIN")};
        const QString items = QStringLiteral("0,").repeated(9999) + QLatin1Char('0');
        for (int i = 0; i < tables; ++i)
            statements << QStringLiteral("CREATE TABLE Grande%1 (x DEFAULT (0 IN (%2)))")
                              .arg(i)
                              .arg(items);
        return statements << QStringLiteral("COMMIT");
    };
    changed("schema just inside the memory limit", largeSchema(tablesInside))
        << none << shipped << QList<ShownBox>{kNotShippedHere} << "4.9" << kResult;
    changed("schema just outside the memory limit", largeSchema(tablesOutside))
        << allListReadErrors("out of memory") << emptyLists() << QList<ShownBox>{kIncomplete} << ""
        << "";
    changed("huge item", {"INSERT INTO [Tipo di vetro] (rowid, [Tipo di vetro]) "
                          "VALUES (0, printf('%.*c', 200000, 'x'))"})
        << QList<ShownBox>{allItemsError(6, engineFailure("string or blob too big"))}
        << shippedListsBut(6, "0:") << QList<ShownBox>{kNoTransmittance, kIncomplete} << ""
        << "";
    changed("huge value", {"UPDATE TabellaRend SET Rendim = printf('%.*c', 200000, 'x') "
                           "WHERE [Impianto termico] = 'Caldaia a gasolio'"})
        << none << shipped
        << calculationBox("Errore durante la lettura del fattore dell’impianto termico:",
                          engineFailure("string or blob too big"))
        << "4.9"
        << "";

    // What another program leaves in the file or beside it.
    // A header that says WAL in either of its two bytes for it is refused; SQLite sets both.
    const ShownBox walMode =
        critical("Errore Database", "Errore di connessione al database:\n"
                                    "il file è in modalità WAL: leggerlo creerebbe altri file "
                                    "accanto. Va riportato alla modalità DELETE (PRAGMA "
                                    "journal_mode=DELETE).");
    row("WAL journal mode", Damage::WalMode)
        << QList<ShownBox>(14, walMode) << emptyLists() << QList<ShownBox>{kIncomplete} << ""
        << "";
    row("WAL write version alone", Damage::WalWriteVersion)
        << QList<ShownBox>(14, walMode) << emptyLists() << QList<ShownBox>{kIncomplete} << ""
        << "";
    row("WAL read version alone", Damage::WalReadVersion)
        << QList<ShownBox>(14, walMode) << emptyLists() << QList<ShownBox>{kIncomplete} << ""
        << "";
    // Nothing of the other program's change reaches a list or the result.
    row("write-ahead log beside", Damage::StaleWal)
        << QList<ShownBox>(14, leftBesideBox(LeftBeside::Wal)) << emptyLists()
        << QList<ShownBox>{kIncomplete} << ""
        << "";
    row("hot journal beside", Damage::HotJournal)
        << QList<ShownBox>(14, leftBesideBox(LeftBeside::HotJournal)) << emptyLists()
        << QList<ShownBox>{kIncomplete} << ""
        << "";
    // An empty write-ahead log or rollback journal holds nothing: SQLite takes an empty file for
    // no file, and the program reads past it too (and nothing is made beside it).
    row("empty write-ahead log beside", Damage::EmptyWal)
        << none << shipped << none << "4.9" << kResult;
    row("empty rollback journal beside", Damage::EmptyJournal)
        << none << shipped << none << "4.9" << kResult;
}

void TestDatabaseReader::damagedDatabase()
{
    QFETCH(Damage, kind);
    QFETCH(QStringList, change);
    QFETCH(QList<ShownBox>, atStart);
    QFETCH(QStringList, lists);
    QFETCH(QList<ShownBox>, whileUsed);
    QFETCH(QString, transmittance);
    QFETCH(QString, result);
    WorkDir dir;
    damage(dir, kind, change);
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    BoxRecorder boxes;
    const auto w = openWindow();
    const QList<ShownBox> started = boxes.take();
    QCOMPARE(started, atStart);
    QCOMPARE(listsShown(*w), lists);

    enterAndCompute(*w);
    const QList<ShownBox> used = boxes.take();
    for (ShownBox& box : whileUsed)
        if (box == kNotShippedHere)
            box = notShippedBox(dir.file("velbrina.sqlite"));
    QCOMPARE(used, whileUsed);
    QCOMPARE(w->lineEdit_trasmittanza->text(), transmittance);
    QCOMPARE(w->lineEdit_Risparmio->text(), result);
    QCOMPARE(w->pushButton_SALVA->isEnabled(), !result.isEmpty());

    click(w->pushButton_PULISCI);
    QCOMPARE(boxes.take(), QList<ShownBox>());
    QCOMPARE(folderBytes(dir.path()).keys(), before.keys());
    QVERIFY(folderBytes(dir.path()) == before);
}

// Every single-bit flip of the bytes that hold the six values the shipped example reads, in the
// file itself: the degree days of MI (a 16-bit integer), the coefficient of "Esterno" (1, which
// the file keeps in the type byte of its record), the heating factor, the two resistances and
// the transmittance (doubles). Each ends in 64.57, a box, the prescribed silence, or another
// result from values all inside their ranges; never in a value outside its range in a field,
// nor in a result from one. The first result from a flipped file comes after the box that it is
// not the shipped file, which the one window shows once.
void TestDatabaseReader::bitFlipsOfTheExample()
{
    const struct {
        const char* table;
        const char* keyColumn;
        const char* key;
        const char* column;
        const velbrina::ReferenceRange& range;
        int bytes;  // of the value after the key in the record; 0: the type byte before the key
    } values[] = {
        {"Provincie", "Provincia", "MI", "GradiGiorno", velbrina::kDegreeDaysRange, 2},
        {"Ambiente", "Confine", "Esterno", "Coeff", velbrina::kBoundaryRange, 0},
        {"TabellaRend", "[Impianto termico]", "Caldaia tradizionale a metano", "Rendim",
         velbrina::kSystemFactorRange, 8},
        {"Tabellatipochiusure", "[Tipo di chiusura]", "Avv. alluminio, perm. media",
         "[Resistenza supp]", velbrina::kResistanceRange, 8},
        {"Tabellatipochiusurefinali", "[Tipo di chiusura]", "Avv. coibentato, perm. molto bassa",
         "[Resistenza supp]", velbrina::kResistanceRange, 8},
        {"TabellaTelaioPVC", "[Tipo di vetro]", "Doppio vetro 4-12-4", "[Trasmittanza Infisso]",
         velbrina::kTransmittanceRange, 8},
    };
    WorkDir dir;
    const QString path = dir.file("velbrina.sqlite");
    const QByteArray shipped = fileBytes(path);
    BoxRecorder boxes;
    const auto w = openWindow();
    calculateShippedExample(*w);
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("64.57"));

    const auto inRange = [](const QString& text, const velbrina::ReferenceRange& range) {
        const std::optional<double> number = velbrina::decimalInput(text.toStdString());
        return !number || range.holds(*number);
    };
    QMap<QString, int> outcomes;
    const ShownBox notShipped = notShippedBox(path);
    bool told = false;
    for (const auto& value : values) {
        // Each of these small tables lies in its root page, where the key is found once.
        qlonglong rootPage = 0;
        {
            SqlFile db(path, SqlFile::ReadOnly);
            rootPage = db.rows(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = "
                                              "'%1'")
                                   .arg(QLatin1String(value.table)))[0][0]
                           .toLongLong();
        }
        const qsizetype page = (rootPage - 1) * 4096;
        const QByteArray key(value.key);
        const qsizetype at = shipped.indexOf(key, page);
        QVERIFY2(at > page && at + key.size() + value.bytes <= page + 4096, value.key);
        QVERIFY2(shipped.indexOf(key, at + 1) < 0 || shipped.indexOf(key, at + 1) >= page + 4096,
                 value.key);
        const qsizetype first = value.bytes ? at + key.size() : at - 1;
        for (int bit = 0; bit < 8 * qMax(value.bytes, 1); ++bit) {
            QByteArray flipped = shipped;
            flipped[first + bit / 8] = char(flipped[first + bit / 8] ^ (0x80 >> (bit % 8)));
            {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QCOMPARE(file.write(flipped), flipped.size());
            }
            click(w->pushButton_PULISCI);
            calculateShippedExample(*w);
            const QString context =
                QStringLiteral("%1 %2, bit %3").arg(value.table, value.key).arg(bit);
            QList<ShownBox> shown = boxes.take();
            const QString result = w->lineEdit_Risparmio->text();
            // Said once a run, before the first result from a changed file.
            if (shown.removeAll(notShipped) > 0) {
                QVERIFY2(!result.isEmpty() && !told, qPrintable(context));
                told = true;
            }
            QVERIFY2(
                inRange(w->lineEdit_ResIN->text(), velbrina::kResistanceRange)
                    && inRange(w->lineEdit_ResFin->text(), velbrina::kResistanceRange)
                    && inRange(w->lineEdit_trasmittanza->text(), velbrina::kTransmittanceRange),
                qPrintable(context));
            QCOMPARE(w->pushButton_SALVA->isEnabled(), !result.isEmpty());
            if (!shown.isEmpty()) {
                QVERIFY2(result.isEmpty(), qPrintable(context));
                ++outcomes["a box"];
            } else if (result.isEmpty()) {
                ++outcomes["the prescribed silence"];
            } else if (result == QLatin1String("64.57")) {
                ++outcomes["64.57"];
            } else {
                SqlFile db(path, SqlFile::ReadOnly);
                const QList<QVariantList> read =
                    db.rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'")
                                .arg(QLatin1String(value.column), QLatin1String(value.table),
                                     QLatin1String(value.keyColumn), QLatin1String(value.key)));
                const std::optional<double> number = valueNumber(read.value(0).value(0));
                QVERIFY2(number && value.range.holds(*number), qPrintable(context));
                const std::optional<double> saving = velbrina::decimalInput(result.toStdString());
                QVERIFY2(saving && std::isfinite(*saving) && *saving >= 0, qPrintable(context));
                ++outcomes["another result inside every range"];
            }
        }
    }
    QStringList counts;
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
        counts << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    qInfo("%s", qPrintable(QStringLiteral("280 bit flips: ") + counts.join(QStringLiteral(", "))));
    QCOMPARE(std::accumulate(outcomes.cbegin(), outcomes.cend(), 0), 280);
    QVERIFY(told);
}

namespace {

// The six values the shipped example looks up, the first line of the box of each read, and the
// range each is held to in words.
enum ExampleValue { DegreeDays, Coefficient, SystemFactor, InitialR, FinalR, Transmittance };
const struct {
    const char* table;
    const char* keyColumn;
    const char* item;
    const char* column;
    const char* failureLine;
    const char* range;
} kExampleValues[] = {
    {"Provincie", "Provincia", "MI", "GradiGiorno",
     "Errore durante la lettura dei gradi giorno:", "oltre 600 e fino a 6000"},
    {"Ambiente", "Confine", "Esterno", "Coeff",
     "Errore durante la lettura del coefficiente dell’ambiente di confine:", "da 0.4 a 1"},
    {"TabellaRend", "Impianto termico", "Caldaia tradizionale a metano", "Rendim",
     "Errore durante la lettura del fattore dell’impianto termico:", "da 0.06 a 2.71"},
    {"Tabellatipochiusure", "Tipo di chiusura", "Avv. alluminio, perm. media", "Resistenza supp",
     "Errore durante la lettura della resistenza della chiusura iniziale:", "da 0.08 a 0.455"},
    {"Tabellatipochiusurefinali", "Tipo di chiusura", "Avv. coibentato, perm. molto bassa",
     "Resistenza supp",
     "Errore durante la lettura della resistenza della chiusura finale:", "da 0.08 a 0.455"},
    {"TabellaTelaioPVC", "Tipo di vetro", "Doppio vetro 4-12-4", "Trasmittanza Infisso",
     "Errore durante la lettura della trasmittanza:", "da 0.7 a 7"},
};

}  // namespace

Q_DECLARE_METATYPE(ExampleValue)

void TestDatabaseReader::valueAtItsBounds_data()
{
    QTest::addColumn<ExampleValue>("which");
    QTest::addColumn<QString>("stored");  // the shortest text of the double, as a box shows it
    QTest::addColumn<bool>("inside");
    const auto row = [](const char* name, ExampleValue which, const char* stored, bool inside) {
        QTest::newRow(name) << which << QString::fromLatin1(stored) << inside;
    };
    // Each bound, and the double just beyond it on the other side. The degree days of zone A
    // (600 and below) are no chief town's.
    row("degree days 600", DegreeDays, "600", false);
    row("degree days just above 600", DegreeDays, "600.0000000000001", true);
    row("degree days 6000", DegreeDays, "6000", true);
    row("degree days just above 6000", DegreeDays, "6000.000000000001", false);
    row("coefficient 0.4", Coefficient, "0.4", true);
    row("coefficient just below 0.4", Coefficient, "0.39999999999999997", false);
    row("coefficient 1", Coefficient, "1.0", true);
    row("coefficient just above 1", Coefficient, "1.0000000000000002", false);
    row("heating factor 0.06", SystemFactor, "0.06", true);
    row("heating factor just below 0.06", SystemFactor, "0.05999999999999999", false);
    row("heating factor 2.71", SystemFactor, "2.71", true);
    row("heating factor just above 2.71", SystemFactor, "2.7100000000000004", false);
    row("initial resistance 0.08", InitialR, "0.08", true);
    row("initial resistance just below 0.08", InitialR, "0.07999999999999999", false);
    row("final resistance 0.455", FinalR, "0.455", true);
    row("final resistance just above 0.455", FinalR, "0.45500000000000007", false);
    row("transmittance 0.7", Transmittance, "0.7", true);
    row("transmittance just below 0.7", Transmittance, "0.6999999999999998", false);
    row("transmittance 7", Transmittance, "7.0", true);
    row("transmittance just above 7", Transmittance, "7.000000000000001", false);
    // Values that no real table holds, which gave a saving of 0.0 with "Salva" enabled.
    row("degree days 1e-300", DegreeDays, "1e-300", false);
    row("coefficient 5e-324", Coefficient, "5e-324", false);
    row("transmittance 8.9e-309, a bit flipped", Transmittance, "8.9e-309", false);
}

// One value of the shipped example changed to a value at one of its bounds, or just beyond it:
// inside, the box that the file is not the shipped one, then the saving; outside, the read's box
// names the value and no result is shown (a refused resistance or transmittance leaves its field
// empty, so "Calcola" finds it missing).
void TestDatabaseReader::valueAtItsBounds()
{
    QFETCH(ExampleValue, which);
    QFETCH(QString, stored);
    QFETCH(bool, inside);
    const auto& value = kExampleValues[which];
    WorkDir dir;
    const QString column = QStringLiteral("[%1]").arg(QLatin1String(value.column));
    const QString key = QStringLiteral("[%1]").arg(QLatin1String(value.keyColumn));
    changeDatabase(
        dir.file("velbrina.sqlite"),
        {QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4 = '%5'")
             .arg(QLatin1String(value.table), column, stored, key, QString::fromUtf8(value.item))});
    {
        SqlFile db(dir.file("velbrina.sqlite"), SqlFile::ReadOnly);
        const QList<QVariantList> read = db.rows(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'")
                .arg(column, QLatin1String(value.table), key, QString::fromUtf8(value.item)));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0][0].toDouble(), stored.toDouble());
    }
    BoxRecorder boxes;
    const auto w = openWindow();
    QStringList resultWhileBox;
    boxes.whileOpen = [&](QMessageBox*) { resultWhileBox << w->lineEdit_Risparmio->text(); };
    calculateShippedExample(*w);
    QList<ShownBox> expected;
    if (inside
        && fileBytes(dir.file("velbrina.sqlite")) == fileBytes(builtFile("velbrina.sqlite"))) {
        // The value was the shipped one already (the coefficient of "Esterno" is 1.0), and the
        // engine left the file as it was.
        QCOMPARE(resultWhileBox, QStringList());
    } else if (inside) {
        // The changed file says so before its result is shown.
        expected << notShippedBox(dir.file("velbrina.sqlite"));
        QCOMPARE(resultWhileBox, QStringList{QString()});
    } else {
        expected << critical("Errore database", QString::fromUtf8(value.failureLine) + '\n'
                                                    + outOfRange(value.table, value.column,
                                                                 value.item, stored, value.range));
        if (which >= InitialR)
            expected << kIncomplete;
    }
    QCOMPARE(boxes.take(), expected);
    QCOMPARE(w->lineEdit_Risparmio->text().isEmpty(), !inside);
    QCOMPARE(w->pushButton_SALVA->isEnabled(), inside);
}

void TestDatabaseReader::itemTwiceWhereLookedUp_data()
{
    QTest::addColumn<QString>("copy");  // made once the lists are read
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QList<ShownBox>>("boxes");
    QTest::addColumn<QString>("transmittance");

    const auto refused = [](const char* line, const QString& reason) {
        return critical("Errore database", QString::fromUtf8(line) + '\n' + reason);
    };
    const char* const transmittanceLine = "Errore durante la lettura della trasmittanza:";
    // A second row for an item of each table a value is looked up in.
    QTest::newRow("provinces")
        << "INSERT INTO Provincie (rowid, Provincia, GradiGiorno) VALUES (-1, 'MI', 3000)"
        << "PVC"
        << QList<ShownBox>{refused("Errore durante la lettura dei gradi giorno:",
                                   itemTwice("MI", "Provincie", "Provincia"))}
        << "2.8";
    QTest::newRow("boundaries")
        << "INSERT INTO Ambiente (rowid, Confine, Coeff) VALUES (-1, 'Esterno', 0.5)"
        << "PVC"
        << QList<ShownBox>{refused(
               "Errore durante la lettura del coefficiente dell’ambiente di confine:",
               itemTwice("Esterno", "Ambiente", "Confine"))}
        << "2.8";
    QTest::newRow("heating systems")
        << "INSERT INTO TabellaRend (rowid, [Impianto termico], Rendim) "
           "VALUES (-1, 'Caldaia tradizionale a metano', 1.0)"
        << "PVC"
        << QList<ShownBox>{refused(
               "Errore durante la lettura del fattore dell’impianto termico:",
               itemTwice("Caldaia tradizionale a metano", "TabellaRend", "Impianto termico"))}
        << "2.8";
    QTest::newRow("initial shutters")
        << "INSERT INTO Tabellatipochiusure (rowid, [Tipo di chiusura], [Resistenza supp]) "
           "VALUES (-1, 'Avv. alluminio, perm. media', 0.1)"
        << "PVC"
        << QList<ShownBox>{refused("Errore durante la lettura della resistenza della chiusura "
                                   "iniziale:",
                                   itemTwice("Avv. alluminio, perm. media", "Tabellatipochiusure",
                                             "Tipo di chiusura")),
                           kIncomplete}
        << "2.8";
    QTest::newRow("final shutters")
        << "INSERT INTO Tabellatipochiusurefinali (rowid, [Tipo di chiusura], [Resistenza supp]) "
           "VALUES (-1, 'Avv. coibentato, perm. molto bassa', 0.4)"
        << "PVC"
        << QList<ShownBox>{refused("Errore durante la lettura della resistenza della chiusura "
                                   "finale:",
                                   itemTwice("Avv. coibentato, perm. molto bassa",
                                             "Tabellatipochiusurefinali", "Tipo di chiusura")),
                           kIncomplete}
        << "2.8";
    // The row of the issue: 4.2 for the glass of the shipped example gave 104.72.
    for (const auto& [frame, table] :
         {std::pair{"PVC", "TabellaTelaioPVC"}, std::pair{"Legno", "TabellaTelaioLegno"},
          std::pair{"Metallo taglio termico", "TabellaTelaioMetalloTaglioT"},
          std::pair{"Metallo no taglio termico", "TabellaTelaioMetalloNoTaglioT"},
          std::pair{"Misto", "TabellaTelaioMisto"}}) {
        QTest::newRow(table)
            << QStringLiteral("INSERT INTO %1 (rowid, [Tipo di vetro], [Trasmittanza Infisso]) "
                              "VALUES (-1, 'Doppio vetro 4-12-4', 4.2)")
                   .arg(table)
            << frame
            << QList<ShownBox>{refused(transmittanceLine,
                                       itemTwice("Doppio vetro 4-12-4", table, "Tipo di vetro")),
                               kIncomplete}
            << "";
    }
    // The lookup compares as the column's collation says: "MI" finds 'mi' too.
    QTest::newRow("provinces, as the engine compares")
        << "ALTER TABLE Provincie RENAME TO Vecchia; "
           "CREATE TABLE Provincie (Provincia TEXT COLLATE NOCASE, GradiGiorno); "
           "INSERT INTO Provincie (rowid, Provincia, GradiGiorno) VALUES (0, 'mi', 3000); "
           "INSERT INTO Provincie (Provincia, GradiGiorno) "
           "SELECT Provincia, GradiGiorno FROM Vecchia ORDER BY rowid; DROP TABLE Vecchia"
        << "PVC"
        << QList<ShownBox>{refused("Errore durante la lettura dei gradi giorno:",
                                   itemTwice("MI", "Provincie", "Provincia", {"mi", "MI"}))}
        << "2.8";
}

// The file changed once the lists are read, so that only the lookup can find a second row for
// an item: the shipped example, with the frame of the row, ends in that lookup's box and no
// result; the field of a refused resistance or transmittance stays empty.
void TestDatabaseReader::itemTwiceWhereLookedUp()
{
    QFETCH(QString, copy);
    QFETCH(QString, frame);
    QFETCH(QList<ShownBox>, boxes);
    QFETCH(QString, transmittance);
    WorkDir dir;
    BoxRecorder recorder;
    const auto w = openWindow();
    QCOMPARE(recorder.take(), QList<ShownBox>());
    changeDatabase(dir.file("velbrina.sqlite"), {copy});
    choose(w->comboBox_Prov, "MI");
    choose(w->comboBox_Amb, "Esterno");
    choose(w->comboBox_impterm, "Caldaia tradizionale a metano");
    typeInto(w->lineEdit_SUP, "2,8");
    choose(w->comboBox_ChiuIN, "Avv. alluminio, perm. media");
    choose(w->comboBox_ChiuFin, "Avv. coibentato, perm. molto bassa");
    choose(w->comboBox_tipotelaio, frame);
    choose(w->comboBox_tipovetro, "Doppio vetro 4-12-4");
    click(w->pushButton_CALCOLA);
    QCOMPARE(recorder.take(), boxes);
    QCOMPARE(w->lineEdit_trasmittanza->text(), transmittance);
    QCOMPARE(w->lineEdit_Risparmio->text(), QString());
    QVERIFY(!w->pushButton_SALVA->isEnabled());
}

void TestDatabaseReader::leftBesideWhileUsed_data()
{
    QTest::addColumn<LeftBeside>("kind");
    QTest::newRow("write-ahead log") << LeftBeside::Wal;
    QTest::newRow("hot journal") << LeftBeside::HotJournal;
}

// Another program leaves its file beside the database while the window is in use: "Calcola"
// shows the box and no result; once a write-ahead log is removed, the file is read as it is.
void TestDatabaseReader::leftBesideWhileUsed()
{
    QFETCH(LeftBeside, kind);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    calculateShippedExample(*w);
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("64.57"));
    choose(w->comboBox_Prov, "RM");
    choose(w->comboBox_Prov, "MI");
    QCOMPARE(boxes.take(), QList<ShownBox>());

    leaveBeside(dir.file("velbrina.sqlite"), kind, kDegreeDaysChange);
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    click(w->pushButton_CALCOLA);
    QCOMPARE(boxes.take(), QList<ShownBox>{leftBesideBox(kind)});
    QCOMPARE(w->lineEdit_Risparmio->text(), QString());
    QVERIFY(!w->pushButton_SALVA->isEnabled());
    QCOMPARE(folderBytes(dir.path()).keys(), before.keys());
    QVERIFY(folderBytes(dir.path()) == before);

    if (kind == LeftBeside::Wal) {
        QVERIFY(QFile::remove(dir.file("velbrina.sqlite-wal")));
        click(w->pushButton_CALCOLA);
        QCOMPARE(boxes.take(), QList<ShownBox>());
        QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("64.57"));
    }
}

// What appears beside the database after a connection was opened.
enum class AfterOpen {
    Wal,            // another program's write-ahead log, with its change
    HotJournal,     // another program's rollback journal, its change half-written in the file
    ZeroedJournal,  // 512 zero bytes: a journal that holds no change
    ZeroedWalBesideEmptyDatabase,  // the database an empty file, and a write-ahead log of zeros
};
Q_DECLARE_METATYPE(AfterOpen)

void TestDatabaseReader::leftBesideAfterOpen_data()
{
    QTest::addColumn<AfterOpen>("kind");
    QTest::addColumn<QString>("engine");
    QTest::newRow("write-ahead log") << AfterOpen::Wal << "unable to open database file";
    QTest::newRow("hot journal") << AfterOpen::HotJournal << "attempt to write a readonly database";
    QTest::newRow("journal of zeros")
        << AfterOpen::ZeroedJournal << "attempt to write a readonly database";
    QTest::newRow("write-ahead log beside an empty database")
        << AfterOpen::ZeroedWalBesideEmptyDatabase << "disk I/O error";
}

// A file that appears beside the database between the opening of a connection and its read is
// neither applied nor read past nor removed: the read fails with the engine's message, as a
// read refuses such a file that is there before the connection is opened, and nothing beside
// the database changes.
void TestDatabaseReader::leftBesideAfterOpen()
{
    QFETCH(AfterOpen, kind);
    QFETCH(QString, engine);
    WorkDir dir;
    const QString database = dir.file(QStringLiteral("velbrina.sqlite"));
    if (kind == AfterOpen::ZeroedWalBesideEmptyDatabase)
        QVERIFY(QFile(database).resize(0));
    QString error;
    const std::optional<DbConnection> connection =
        DbConnection::open(QStringLiteral("velbrina.sqlite"), error);
    QVERIFY2(connection, qPrintable(error));
    switch (kind) {
    case AfterOpen::Wal:
        leaveBeside(database, LeftBeside::Wal, kOtherProgramsChange);
        break;
    case AfterOpen::HotJournal:
        leaveBeside(database, LeftBeside::HotJournal, kOtherProgramsChange);
        break;
    case AfterOpen::ZeroedJournal:
    case AfterOpen::ZeroedWalBesideEmptyDatabase: {
        QFile file(database + (kind == AfterOpen::ZeroedJournal ? "-journal" : "-wal"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(512, '\0')), 512);
        break;
    }
    }
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QVariant degreeDays;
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
void TestDatabaseReader::lockedDatabase()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    const QByteArray before = fileBytes(dir.file("velbrina.sqlite"));
    {
        SqlFile lock(dir.file("velbrina.sqlite"));
        QVERIFY(lock.exec("BEGIN EXCLUSIVE"));

        choose(w->comboBox_ChiuIN, "Avv. alluminio, perm. media");
        QCOMPARE(w->lineEdit_ResIN->text(), QString());
        choose(w->comboBox_tipotelaio, "Legno");
        choose(w->comboBox_tipovetro, "Vetro singolo");
        QCOMPARE(boxes.take(),
                 QList<ShownBox>{
                     critical("Errore database", "Errore durante la lettura della trasmittanza:\n"
                                                     + engineFailure("database is locked"))});
        QCOMPARE(w->lineEdit_trasmittanza->text(), QString());

        QVERIFY(lock.exec("ROLLBACK"));
    }
    choose(w->comboBox_tipovetro, "Doppio vetro 4-6-4");
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("3.2"));
    QCOMPARE(boxes.boxes, QList<ShownBox>());
    QCOMPARE(fileBytes(dir.file("velbrina.sqlite")), before);
}

// Another program holds the database under an exclusive lock while the program starts: each
// read waits only briefly, the fourteen read errors come in their order, then the window.
void TestDatabaseReader::lockedAtStart()
{
    WorkDir dir;
    {
        SqlFile lock(dir.file("velbrina.sqlite"));
        QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
        BoxRecorder boxes;
        const auto w = openWindow();
        QCOMPARE(boxes.boxes, allListReadErrors("database is locked"));
        QVERIFY(w->isVisible());
        QCOMPARE(w->comboBox_Prov->count(), 0);
        QVERIFY(lock.exec("ROLLBACK"));
    }
}

// Another program holds an exclusive lock for less than the busy timeout: the read waits for it
// and then reads as usual.
void TestDatabaseReader::lockedBriefly()
{
    WorkDir dir;
    QString error;
    const std::optional<DbConnection> connection =
        DbConnection::open(QStringLiteral("velbrina.sqlite"), error);
    QVERIFY2(connection, qPrintable(error));
    std::promise<void> locked;
    std::thread holder([&] {
        SqlFile lock(dir.file("velbrina.sqlite"));
        lock.exec("BEGIN EXCLUSIVE");
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        lock.exec("ROLLBACK");
    });
    locked.get_future().wait();
    QVariant degreeDays;
    const std::optional<QString> failure =
        connection->firstValue("SELECT GradiGiorno FROM Provincie WHERE [Provincia] = ?",
                               QStringLiteral("MI"), degreeDays);
    holder.join();
    QCOMPARE(failure, std::optional<QString>());
    QCOMPARE(degreeDays, QVariant(qlonglong(2404)));
}

// The database removed after start-up, then a shutter chosen: the missing file's box, the field
// as it was, and no file made.
void TestDatabaseReader::removedAfterStart()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_ChiuIN, "Avv. alluminio, perm. media");
    const QString shown = w->lineEdit_ResIN->text();
    QVERIFY(!shown.isEmpty());
    QVERIFY(QFile::remove(dir.file("velbrina.sqlite")));
    choose(w->comboBox_ChiuIN, "Scuro in legno, perm. media");
    QCOMPARE(boxes.take(), QList<ShownBox>{warning("Attenzione", "Il database 'velbrina.sqlite' "
                                                                 "non esiste.")});
    QCOMPARE(w->lineEdit_ResIN->text(), shown);
    QVERIFY(!w->lineEdit_ResIN->isEnabled());
    QVERIFY(QDir(dir.path()).isEmpty());
}

// A frame that the database lists but that has no transmittance table: choosing it after a
// frame with one empties the field, without a box; the old transmittance never stays.
void TestDatabaseReader::frameWithoutTable()
{
    WorkDir dir;
    changeDatabase(
        dir.file("velbrina.sqlite"),
        {"INSERT INTO [Tipo di telaio] (rowid, [Tipo di telaio]) VALUES (0, 'Alluminio')"});
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_tipotelaio, "Legno");
    choose(w->comboBox_tipovetro, "Vetro singolo");
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("4.9"));
    choose(w->comboBox_tipotelaio, "Alluminio");
    QCOMPARE(w->lineEdit_trasmittanza->text(), QString());
    QVERIFY(!w->lineEdit_trasmittanza->isEnabled());
    QCOMPARE(boxes.take(), QList<ShownBox>());
}

QTEST_MAIN(TestDatabaseReader)
#include "tst_databasereader.moc"
