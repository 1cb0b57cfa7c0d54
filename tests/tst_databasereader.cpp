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

// With an empty glass list the glass box shows no item, which is not "Seleziona", so choosing a
// frame looks up a transmittance for the empty name.
const ShownBox kNoTransmittance =
    warning("Attenzione", "Nessun valore di trasmittanza trovato per questa combinazione.");

// The program's message for a view in a list table's place.
QString asView(const QString& table)
{
    return table + " non è una tabella ma una vista, le cui righe non dicono quale sia l’ultima.";
}

// What the default read of a list gives when its table is a view: where SQLite gives the view's
// rows no rowid at all (the SQLite compiled into the Windows program), the engine's message at
// once; where it gives them a NULL one (Debian's library), `otherwise`: the program's message,
// or the stopped read of a view that never ends.
QString onView(const QString& otherwise)
{
#ifdef Q_OS_WIN
    (void)otherwise;
    return QStringLiteral("no such column: rowid");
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
        14, critical("Errore Database", "Errore di connessione al database:\n" + folderError))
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
        << QList<ShownBox>{allItemsError(6, "integer overflow"),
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
        << QList<ShownBox>{defaultError(6, "no such column: rowid")} << shipped << none << "4.9"
        << kResult;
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
    changed("degree days, a bit flipped",
            {"UPDATE Provincie SET GradiGiorno = -30364 WHERE Provincia = 'MI'"})
        << none << shipped
        << calculationBox("Errore durante la lettura dei gradi giorno:",
                          "nella tabella Provincie il valore di GradiGiorno per 'MI' è -30364, "
                          "fuori dall’intervallo ammesso (oltre 0 e fino a 6000).")
        << "4.9"
        << "";
    changed("degree days out of range",
            {"UPDATE Provincie SET GradiGiorno = 1e308 WHERE Provincia = 'MI'"})
        << none << shipped
        << calculationBox("Errore durante la lettura dei gradi giorno:",
                          "nella tabella Provincie il valore di GradiGiorno per 'MI' è 1e+308, "
                          "fuori dall’intervallo ammesso (oltre 0 e fino a 6000).")
        << "4.9"
        << "";
    changed("coefficient out of range", {"UPDATE Ambiente SET Coeff = 0 WHERE Confine = 'Esterno'"})
        << none << shipped
        << calculationBox("Errore durante la lettura del coefficiente dell’ambiente di confine:",
                          "nella tabella Ambiente il valore di Coeff per 'Esterno' è 0.0, fuori "
                          "dall’intervallo ammesso (oltre 0 e fino a 1).")
        << "4.9"
        << "";
    changed("heating factor out of range",
            {"UPDATE TabellaRend SET Rendim = -1.3 WHERE [Impianto termico] = 'Caldaia a gasolio'"})
        << none << shipped
        << calculationBox("Errore durante la lettura del fattore dell’impianto termico:",
                          "nella tabella TabellaRend il valore di Rendim per 'Caldaia a gasolio' "
                          "è -1.3, fuori dall’intervallo ammesso (da 0.06 a 2.71).")
        << "4.9"
        << "";
    changed(
        "heating factor not finite, stored as text",
        {"UPDATE TabellaRend SET Rendim = 'nan' WHERE [Impianto termico] = 'Caldaia a gasolio'"})
        << none << shipped
        << calculationBox("Errore durante la lettura del fattore dell’impianto termico:",
                          "nella tabella TabellaRend il valore di Rendim per 'Caldaia a gasolio' "
                          "è nan, fuori dall’intervallo ammesso (da 0.06 a 2.71).")
        << "4.9"
        << "";
    changed("final resistance not finite, stored as text",
            {"UPDATE Tabellatipochiusurefinali SET [Resistenza supp] = 'inf' "
             "WHERE [Tipo di chiusura] = 'Avv. coibentato, perm. molto bassa'"})
        << none << shipped
        << QList<ShownBox>{critical("Errore database",
                                    "Errore durante la lettura della resistenza della chiusura "
                                    "finale:\nnella tabella Tabellatipochiusurefinali il valore di "
                                    "Resistenza supp per 'Avv. coibentato, perm. molto bassa' è "
                                    "inf, fuori dall’intervallo ammesso (da 0.08 a 0.455)."),
                           kIncomplete}
        << "4.9"
        << "";
    changed("initial resistance out of range",
            {"UPDATE Tabellatipochiusure SET [Resistenza supp] = 0.8 "
             "WHERE [Tipo di chiusura] = 'Avv. alluminio, perm. media'"})
        << none << shipped
        << QList<ShownBox>{critical("Errore database",
                                    "Errore durante la lettura della resistenza della chiusura "
                                    "iniziale:\nnella tabella Tabellatipochiusure il valore di "
                                    "Resistenza supp per 'Avv. alluminio, perm. media' è 0.8, "
                                    "fuori dall’intervallo ammesso (da 0.08 a 0.455)."),
                           kIncomplete}
        << "4.9"
        << "";
    changed("transmittance out of range",
            {"UPDATE TabellaTelaioLegno SET [Trasmittanza Infisso] = -2.8 "
             "WHERE [Tipo di vetro] = 'Vetro singolo'"})
        << none << shipped
        << QList<ShownBox>{critical("Errore database",
                                    "Errore durante la lettura della trasmittanza:\nnella tabella "
                                    "TabellaTelaioLegno il valore di Trasmittanza Infisso per "
                                    "'Vetro singolo' è -2.8, fuori dall’intervallo ammesso (da 0 "
                                    "a 7)."),
                           kIncomplete}
        << ""
        << "";

    changed("initial resistance as a blob",
            {"UPDATE Tabellatipochiusure SET [Resistenza supp] = CAST('45' AS BLOB) "
             "WHERE [Tipo di chiusura] = 'Avv. alluminio, perm. media'"})
        << none << shipped
        << QList<ShownBox>{critical("Errore database",
                                    "Errore durante la lettura della resistenza della chiusura "
                                    "iniziale:\nnella tabella Tabellatipochiusure il valore di "
                                    "Resistenza supp per 'Avv. alluminio, perm. media' è 45, "
                                    "fuori dall’intervallo ammesso (da 0.08 a 0.455)."),
                           kIncomplete}
        << "4.9"
        << "";

    // An item twice fails its list's read, which names it, wherever the copy lies; a copy as the
    // last row would otherwise have been the list's default.
    const struct {
        const char* name;
        int list;
        const char* copy;
    } duplicates[] = {
        {"item twice: provinces", 0,
         "INSERT INTO Provincie (rowid, Provincia, GradiGiorno) VALUES (0, 'MI', 3000)"},
        {"item twice: boundaries", 1,
         "INSERT INTO Ambiente (rowid, Confine, Coeff) VALUES (0, 'Esterno', 0.5)"},
        {"item twice: heating systems", 2,
         "INSERT INTO TabellaRend (rowid, [Impianto termico], Rendim) "
         "VALUES (0, 'Caldaia a gasolio', 1.0)"},
        {"item twice: initial shutters, as the last row", 3,
         "INSERT INTO Tabellatipochiusure VALUES ('Avv. alluminio, perm. media', 0.1)"},
        {"item twice: final shutters, as the last row", 4,
         "INSERT INTO Tabellatipochiusurefinali "
         "VALUES ('Avv. coibentato, perm. molto bassa', 0.3)"},
        {"item twice: frames", 5, "INSERT INTO [Tipo di telaio] VALUES ('PVC')"},
        {"item twice: glass", 6,
         "INSERT INTO [Tipo di vetro] (rowid, [Tipo di vetro]) VALUES (0, 'Vetro singolo')"},
    };
    const char* twice[] = {"MI",
                           "Esterno",
                           "Caldaia a gasolio",
                           "Avv. alluminio, perm. media",
                           "Avv. coibentato, perm. molto bassa",
                           "PVC",
                           "Vetro singolo"};
    for (const auto& d : duplicates) {
        const QString table = QString::fromUtf8(kListReads[d.list].table);
        changed(d.name, {d.copy}) << QList<ShownBox>{allItemsError(
            d.list, QStringLiteral("la voce '%1' compare più di una volta "
                                   "nella tabella %2.")
                        .arg(QString::fromUtf8(twice[d.list]), table))}
                                  << shippedListsBut(d.list, "0:") << withoutList(d.list)
                                  << (d.list >= 5 ? "" : "4.9") << "";
    }

    // A default that is no item of the list: the box, and the list starts on "Seleziona" where
    // it holds one, on no item where it does not.
    changed("no Seleziona", {"DELETE FROM Ambiente WHERE Confine = 'Seleziona'"})
        << QList<ShownBox>{defaultError(1, "la tabella Ambiente non ha la voce 'Seleziona'.")}
        << shippedListsBut(1, "6:") << none << "4.9" << kResult;
    changed("Seleziona NULL",
            {"DROP TABLE Ambiente", "CREATE TABLE Ambiente (Confine TEXT, Coeff REAL)",
             "INSERT INTO Ambiente VALUES ('Esterno', 1.0)",
             "INSERT INTO Ambiente VALUES ('Seleziona', NULL)",
             "INSERT INTO Ambiente VALUES (NULL, NULL)"})
        << QList<ShownBox>{defaultError(1, "l’ultima riga della tabella Ambiente non ha una voce "
                                           "(è NULL).")}
        << shippedListsBut(1, "3:Seleziona") << none << "4.9" << kResult;
    changed("plain view", {"ALTER TABLE [Tipo di telaio] RENAME TO Telai",
                           "CREATE VIEW [Tipo di telaio] AS SELECT * FROM Telai"})
        << QList<ShownBox>{defaultError(5, onView(asView("Tipo di telaio")))} << shipped << none
        << "4.9" << kResult;

    // Reads bounded in rows, size and steps: each ends in its read's box.
    const QString endless =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ");
    const QString stopped = QStringLiteral(
        "la lettura era troppo lunga ed è stata fermata: il file non è il database fornito con "
        "il programma.");
    changed(
        "endless view: provinces",
        {"DROP TABLE Provincie", "CREATE VIEW Provincie AS " + endless
                                     + "SELECT 'P' || i AS Provincia, 2000 AS GradiGiorno FROM n"})
        << QList<ShownBox>{allItemsError(0, "la tabella Provincie ha più voci di quante un elenco "
                                            "ne possa mostrare: il file non è il database fornito "
                                            "con il programma."),
                           defaultError(0, onView(stopped))}
        << shippedListsBut(0, "0:")
        << calculationBox("Errore durante la lettura dei gradi giorno:", stopped) << "4.9"
        << "";
    changed("endless view: glass",
            {"DROP TABLE [Tipo di vetro]", "CREATE VIEW [Tipo di vetro] AS " + endless
                                               + "SELECT 'V' || i AS [Tipo di vetro] FROM n"})
        << QList<ShownBox>{allItemsError(6, "la tabella Tipo di vetro ha più voci di quante un "
                                            "elenco ne possa mostrare: il file non è il database "
                                            "fornito con il programma."),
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
        << QList<ShownBox>{defaultError(0, onView(asView("Provincie")))} << shipped << none << "4.9"
        << kResult;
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
    const QString tooMany = QStringLiteral("la tabella Tipo di vetro ha più voci di quante un "
                                           "elenco ne possa mostrare: il file non è il database "
                                           "fornito con il programma.");
    changed("list of 200,000 items", longerList(200000 - glassItems, "'V' || i"))
        << none << shippedListsBut(6, "200000:Seleziona") << none << "4.9" << kResult;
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
        << none << shippedListsBut(6, "87:Seleziona") << none << "4.9" << kResult;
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
        << QList<ShownBox>{allItemsError(0, "out of memory"), defaultError(0, onView(stopped))}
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
        << none << shipped << none << "4.9" << kResult;
    changed("schema just outside the memory limit", largeSchema(tablesOutside))
        << allListReadErrors("out of memory") << emptyLists() << QList<ShownBox>{kIncomplete} << ""
        << "";
    changed("huge item", {"INSERT INTO [Tipo di vetro] (rowid, [Tipo di vetro]) "
                          "VALUES (0, printf('%.*c', 200000, 'x'))"})
        << QList<ShownBox>{allItemsError(6, "string or blob too big")} << shippedListsBut(6, "0:")
        << QList<ShownBox>{kNoTransmittance, kIncomplete} << ""
        << "";
    changed("huge value", {"UPDATE TabellaRend SET Rendim = printf('%.*c', 200000, 'x') "
                           "WHERE [Impianto termico] = 'Caldaia a gasolio'"})
        << none << shipped
        << calculationBox("Errore durante la lettura del fattore dell’impianto termico:",
                          "string or blob too big")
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
// nor in a result from one.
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
            const QList<ShownBox> shown = boxes.take();
            const QString result = w->lineEdit_Risparmio->text();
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
                 QList<ShownBox>{critical("Errore database",
                                          "Errore durante la lettura della trasmittanza:\n"
                                          "database is locked")});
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
