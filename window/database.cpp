#include "database.h"

#include "numbertext.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <memory>
#include <utility>

namespace {

// How long a read waits for another program's lock on the file before it fails, in ms: the
// fourteen reads of the start-up then take well under a second in all.
constexpr int kBusyTimeoutMs = 50;

// True when the file's header says it is in WAL journal mode: reading such a file makes the
// engine create "-wal" and "-shm" files beside it, which the program never does.
bool inWalMode(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;  // the engine reports what is wrong
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3\0"))
           && (header[18] == 2 || header[19] == 2);
}

// What another program leaves beside a database while it changes it, and what the user is told
// to do: a write-ahead log holds changes not yet written into the file, which stays as it was
// without it; a rollback journal is left by a change that stopped half-way, and only the program
// that made the change may undo it. The engine would apply the log to what it reads, and refuse
// the read for the journal in words of its own ("attempt to write a readonly database"). An
// empty one holds nothing, and the engine takes an empty file for no file at all (its file systems
// answer that it does not exist), so the program reads past it too.
const struct {
    const char* suffix;
    const char* description;  // %1: the file found
} kLeftBeside[] = {
    {"-wal", "accanto al database c’è il file '%1', con modifiche che un altro programma non "
             "ha ancora scritto nel database: finché c’è, il database non viene letto. Va "
             "rimosso (il database resta com’era), oppure il database va aperto una volta "
             "con il programma che l’ha lasciato."},
    {"-journal",
     "accanto al database c’è il file '%1', lasciato da un altro programma che si è fermato "
     "a metà di una modifica del database: finché c’è, il database non viene letto. Il "
     "database va aperto una volta con il programma che l’ha lasciato, che annulla la "
     "modifica; se invece il file viene rimosso, il database va reinstallato, perché può essere "
     "rimasto a metà."},
};

// Why `path` is not read while another program's file lies beside it, or nothing.
std::optional<QString> fileLeftBeside(const QString& path)
{
    for (const auto& left : kLeftBeside) {
        const QFileInfo file(path + QLatin1String(left.suffix));
        if (file.exists() && !(file.isFile() && file.size() == 0))
            return QString::fromUtf8(left.description).arg(file.filePath());
    }
    return std::nullopt;
}

// The engine's own file system as the program's connections use it, changed where another
// program's file may appear beside the database after open() looked for one:
// - a write-ahead log is never opened: SQLite would apply it to the read whatever the database's
//   header says, and make a "-shm" index beside it; the read fails instead ("unable to open
//   database file");
// - a rollback journal is never opened: SQLite opens one only to see whether it holds a change to
//   undo, and a connection that may not write refuses such a journal by itself ("attempt to
//   write a readonly database"); unopened, every journal counts as one, so that a journal that
//   appears after open() is refused as open() refuses one that is there before it, where SQLite
//   would read past one whose header is zeros;
// - nothing is deleted: SQLite removes a write-ahead log beside a database file without pages
//   (an empty file); the read fails instead ("disk I/O error"), and the other program's file
//   stays.
// (A super-journal is opened only while a change is undone, which a read-only connection never
// does.) The engine makes no temporary files: its connections keep their temporary data in memory
// (distrustFile).
constexpr char kReadOnlyVfs[] = "velbrina-read-only";
constexpr int kFilesBeside = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL;

sqlite3_vfs* g_engineVfs = nullptr;

int openNothingBeside(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    if (flags & kFilesBeside) {
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    return g_engineVfs->xOpen(g_engineVfs, name, file, flags, outFlags);
}

int deleteNothing(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

// The most memory the engine may take in all, in bytes, kept by the engine itself
// (sqlite3_hard_heap_limit64, which counts with its memory bookkeeping on): an allocation that
// would pass it fails, and the read with it, with "out of memory". The program is the only user
// of SQLite in the process and reads through one connection at a time; the reads of the shipped
// file need under 200 KB of it (they all pass with a limit of 200 KB and fail with one of 20 KB),
// so 64 MB leaves them far inside it, while a read that would grow without end (a sort of an
// endless view, a schema of hundreds of megabytes) fails long before the process feels it.
constexpr sqlite3_int64 kEngineHeapLimit = 64 * 1024 * 1024;

// Every statement gets a budget of the engine's steps (its virtual machine's instructions,
// counted by the progress handler every kStepsPerCall of them, the reading of the schema on a new
// connection included). The longest read of the shipped file, the province list, takes about
// 340 steps, and none reaches the handler's first call; a budget of 10 million is far above
// that and above a list of 100,000 items (about 300,000), and an endless view spends it in a
// fraction of a second.
constexpr int kStepsPerCall = 1000;
constexpr int kCallBudget = 10000;

struct StepBudget {
    int callsLeft = kCallBudget;
};

int spendSteps(void* budget) { return --static_cast<StepBudget*>(budget)->callsLeft < 0 ? 1 : 0; }

// Before the first connection: the engine's memory bookkeeping on (its default, which its heap
// limit needs), the heap limit, then the program's file system registered beside the engine's
// default one, which stays the default for other code; where that failed, opening names the
// file system the engine lacks. (Switching off the bookkeeping would save about 1 M of the
// start-up's 75 M instructions and the heap limit with it; switching off SQLite's mutexes a
// tenth of a percent, and would break any other code in the process that uses SQLite from
// another thread.)
void configureOnce()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);
        if (sqlite3_initialize() != SQLITE_OK || !(g_engineVfs = sqlite3_vfs_find(nullptr)))
            return false;
        sqlite3_hard_heap_limit64(kEngineHeapLimit);
        static sqlite3_vfs readOnly = *g_engineVfs;
        readOnly.pNext = nullptr;
        readOnly.zName = kReadOnlyVfs;
        readOnly.xOpen = openNothingBeside;
        readOnly.xDelete = deleteNothing;
        return sqlite3_vfs_register(&readOnly, 0) == SQLITE_OK;
    }();
    (void)configured;
}

// SQLite's own measures for a database file from elsewhere: the schema may not be used to
// change the file or to run functions with side effects, and no text or blob may be longer
// than kMaxValueBytes. The engine keeps its temporary data (a sort, a view or a subquery it
// materializes) in its heap, under kEngineHeapLimit: by default a sort larger than its cache
// spills into temporary files, unlinked at once, and a view that sorts an endless list of
// large rows wrote gigabytes to the temporary folder within seconds before the step budget
// stopped it; in memory the same read fails with "out of memory" within a tenth of a second.
// Returns the engine's message when the temporary storage cannot be set.
std::optional<QString> distrustFile(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    if (sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return std::nullopt;
}

// What the user can do about a file that cannot be read at all.
const char kRestore[] = "Va rimesso il file velbrina.sqlite fornito con Velbrina (reinstallando il "
                        "programma o estraendo di nuovo il file dallo ZIP).";

// Each kind of failure of the engine (its primary result code), as the user is told it: what
// happened, then what to do.
const struct {
    int code;
    const char* happened;
    const char* todo;
} kFailures[] = {
    {SQLITE_NOTADB,
     "il file velbrina.sqlite non è un database SQLite: è danneggiato, o al suo posto c’è un "
     "altro file.",
     kRestore},
    {SQLITE_CORRUPT, "il file velbrina.sqlite è danneggiato.", kRestore},
    {SQLITE_IOERR,
     "il file velbrina.sqlite non si è potuto leggere dal disco: al suo posto c’è una cartella, "
     "o il disco ha dato un errore.",
     kRestore},
    {SQLITE_CANTOPEN,
     "il file velbrina.sqlite non si può aprire: mancano i permessi per leggerlo, o al suo posto "
     "c’è una cartella.",
     "Va rimesso il file fornito con Velbrina (reinstallando il programma o estraendo di nuovo "
     "il file dallo ZIP), o chiesto a chi amministra il computer il permesso di leggerlo."},
    {SQLITE_BUSY, "un altro programma tiene bloccato il database, per esempio mentre lo modifica.",
     "Va chiuso quel programma, poi ripetuta la scelta o il calcolo."},
    {SQLITE_LOCKED,
     "un altro programma tiene bloccato il database, per esempio mentre lo modifica.",
     "Va chiuso quel programma, poi ripetuta la scelta o il calcolo."},
    {SQLITE_READONLY,
     "il database non si è potuto leggere senza cambiarlo: un altro programma lo sta "
     "modificando, o ha lasciato accanto un suo file.",
     "Va chiuso quel programma, poi ripetuta la scelta o il calcolo."},
    {SQLITE_TOOBIG,
     "il database contiene un valore più lungo di 100.000 byte, più di quanti Velbrina ne legga: "
     "il file non è quello fornito con Velbrina.",
     kRepairOrRestore},
    {SQLITE_NOMEM,
     "la lettura del database ha chiesto più memoria di quanta Velbrina ne conceda: il file non "
     "è quello fornito con Velbrina.",
     kRepairOrRestore},
};

// The engine's words, as the detail of a message.
QString detail(const QString& engine)
{
    return QStringLiteral("\n(messaggio di SQLite: %1)").arg(engine);
}

QString failureForUser(int code, const QString& engine)
{
    // A table or column missing: the file is not one this version of the program reads.
    for (const auto& [prefix, what] : {std::pair{"no such table: ", "la tabella"},
                                       std::pair{"no such column: ", "la colonna"}}) {
        if (code == SQLITE_ERROR && engine.startsWith(QLatin1String(prefix)))
            return QStringLiteral("nel database manca %1 %2, che Velbrina legge: il file non è "
                                  "quello fornito con questa versione di Velbrina. %3")
                       .arg(QLatin1String(what), engine.mid(int(qstrlen(prefix))),
                            QLatin1String(kRestore))
                   + detail(engine);
    }
    for (const auto& failure : kFailures)
        if ((code & 0xff) == failure.code)
            return QString::fromUtf8(failure.happened) + QLatin1Char(' ')
                   + QString::fromUtf8(failure.todo) + detail(engine);
    return QStringLiteral("il database non si è potuto leggere: il file non è quello fornito con "
                          "Velbrina, o è danneggiato. %1")
               .arg(QLatin1String(kRestore))
           + detail(engine);
}

// Why a connection could not be opened, as the user is told: the engine's failures that a file
// in the database's place can cause in the user's words, any other as the engine says it.
QString openFailureForUser(int code, const QString& engine)
{
    for (const int known : {SQLITE_CANTOPEN, SQLITE_IOERR, SQLITE_NOMEM, SQLITE_NOTADB,
                            SQLITE_CORRUPT, SQLITE_PERM, SQLITE_BUSY})
        if ((code & 0xff) == known)
            return failureForUser(code, engine);
    return engine;
}

}  // namespace

DbConnection::DbConnection(DbConnection&& other) noexcept
    : m_db(other.m_db), m_overLimit(other.m_overLimit)
{
    other.m_db = nullptr;
}

DbConnection::~DbConnection() { sqlite3_close(m_db); }

std::optional<DbConnection> DbConnection::open(const QString& path, QString& error)
{
    if (std::optional<QString> leftBeside = fileLeftBeside(path)) {
        error = std::move(*leftBeside);
        return std::nullopt;
    }
    if (inWalMode(path)) {
        error = QStringLiteral("il file è in modalità WAL: leggerlo creerebbe altri file "
                               "accanto. Va riportato alla modalità DELETE (PRAGMA "
                               "journal_mode=DELETE).");
        return std::nullopt;
    }
    configureOnce();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, kReadOnlyVfs);
    if (rc != SQLITE_OK) {
        error = openFailureForUser(rc, db ? QString::fromUtf8(sqlite3_errmsg(db))
                                          : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close(db);
        return std::nullopt;
    }
    if (std::optional<QString> failure = distrustFile(db)) {
        error = openFailureForUser(sqlite3_extended_errcode(db), *failure);
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return DbConnection(db);
}

std::optional<QString> DbConnection::forEachRow(const char* statement, const QString* key,
                                                const std::function<bool(const DbRow&)>& row) const
{
    StepBudget budget;
    sqlite3_progress_handler(m_db, kStepsPerCall, spendSteps, &budget);
    const std::unique_ptr<sqlite3, void (*)(sqlite3*)> handlerOff(
        m_db, [](sqlite3* db) { sqlite3_progress_handler(db, 0, nullptr, nullptr); });
    m_overLimit = false;
    const auto failure = [&]() -> std::optional<QString> {
        const int code = sqlite3_errcode(m_db);
        m_overLimit = code == SQLITE_INTERRUPT || code == SQLITE_TOOBIG || code == SQLITE_NOMEM;
        if (budget.callsLeft < 0)
            return QStringLiteral("la lettura era troppo lunga ed è stata fermata: il file non "
                                  "è il database fornito con il programma.");
        return QString::fromUtf8(sqlite3_errmsg(m_db));
    };
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(m_db, statement, -1, &prepared, nullptr) != SQLITE_OK)
        return failure();
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(prepared,
                                                                          sqlite3_finalize);
    if (key) {
        const QByteArray text = key->toUtf8();
        if (sqlite3_bind_text(prepared, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT)
            != SQLITE_OK)
            return failure();
    }
    const DbRow current(prepared);
    for (;;) {
        const int rc = sqlite3_step(prepared);
        if (rc == SQLITE_DONE)
            return std::nullopt;
        if (rc != SQLITE_ROW)
            return failure();
        if (!row(current))
            return std::nullopt;
    }
}

std::optional<QString> DbConnection::firstValue(const char* statement, const QString& key,
                                                QVariant& value) const
{
    value = QVariant();
    return forEachRow(statement, &key, [&value](const DbRow& row) {
        value = row.column(0);
        return false;
    });
}

QVariant DbRow::column(int index) const { return columnValue(m_statement, index); }

int DbConnection::lastErrorCode() const { return sqlite3_extended_errcode(m_db); }

namespace {

// How the window's user knows each table of the file: the list or the frame it holds.
const struct {
    const char* table;
    const char* among;
} kTablesForUser[] = {
    {"Provincie", "fra le province"},
    {"Ambiente", "fra gli ambienti di confine"},
    {"TabellaRend", "fra gli impianti termici"},
    {"Tabellatipochiusure", "fra le chiusure oscuranti iniziali"},
    {"Tabellatipochiusurefinali", "fra le chiusure oscuranti finali"},
    {"Tipo di telaio", "fra i tipi di telaio"},
    {"Tipo di vetro", "fra i tipi di vetro"},
    {"TabellaTelaioLegno", "fra le trasmittanze del telaio Legno"},
    {"TabellaTelaioPVC", "fra le trasmittanze del telaio PVC"},
    {"TabellaTelaioMetalloTaglioT", "fra le trasmittanze del telaio Metallo taglio termico"},
    {"TabellaTelaioMetalloNoTaglioT", "fra le trasmittanze del telaio Metallo no taglio termico"},
    {"TabellaTelaioMisto", "fra le trasmittanze del telaio Misto"},
};

QString among(const QString& table)
{
    for (const auto& entry : kTablesForUser)
        if (table == QLatin1String(entry.table))
            return QString::fromUtf8(entry.among);
    return QStringLiteral("nella tabella %1").arg(table);
}

// The different texts of the rows that the engine takes for `item` in `keyColumn` (a few are
// enough to show what it does not tell apart), in the order of the table.
QStringList spellingsOf(const DbConnection& connection, const char* table, const char* keyColumn,
                        const QString& item)
{
    constexpr qsizetype kShown = 4;
    QStringList spellings;
    const QByteArray statement = QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?")
                                     .arg(QLatin1String(keyColumn), QLatin1String(table))
                                     .toUtf8();
    connection.forEachRow(statement.constData(), &item, [&spellings](const DbRow& row) {
        const QString text = row.column(0).toString();
        if (!spellings.contains(text))
            spellings << text;
        return spellings.size() < kShown;
    });
    return spellings;
}

}  // namespace

const char kRepairOrRestore[] =
    "Il file va corretto, oppure va rimesso quello fornito con Velbrina (reinstallando il "
    "programma o estraendo di nuovo il file dallo ZIP).";

QString unbracketed(const char* name)
{
    return QString::fromUtf8(name).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
}

QString amongForUser(const char* table) { return among(unbracketed(table)); }

QString inFile(const char* table, const char* column)
{
    QString text = QStringLiteral("(nel file: tabella %1").arg(unbracketed(table));
    if (column)
        text += QStringLiteral(", colonna %1").arg(unbracketed(column));
    return text + QLatin1Char(')');
}

QString itemHeldTwice(const char* table, const char* keyColumn, const QString& item,
                      const QStringList& spellings)
{
    QString text = QStringLiteral("nel database la voce '%1' compare più di una volta %2 %3")
                       .arg(item, amongForUser(table), inFile(table, keyColumn));
    if (spellings.size() > 1)
        text += QStringLiteral(", scritta '%1': il database non distingue queste scritture")
                    .arg(spellings.join(QStringLiteral("' e '")));
    return text + QStringLiteral(". ") + QString::fromUtf8(kRepairOrRestore);
}

QString readFailure(const DbConnection& connection, const QString& failure)
{
    // The step budget spent: the program's own words, which say so.
    if (connection.lastErrorCode() == SQLITE_INTERRUPT)
        return failure + QLatin1Char(' ') + QString::fromUtf8(kRepairOrRestore);
    return failureForUser(connection.lastErrorCode(), failure);
}

LookedUp lookUp(const DbConnection& connection, const ValueLookup& lookup, const QString& item)
{
    LookedUp result;
    // The read goes on to a second row: a value is used only where the item has one.
    int rows = 0;
    result.engineError = connection.forEachRow(lookup.statement, &item, [&](const DbRow& row) {
        if (++rows == 1)
            result.value = row.column(0);
        return rows < 2;
    });
    if (result.engineError || rows > 1)
        result.value = QVariant();
    if (result.engineError) {
        result.engineError = readFailure(connection, *result.engineError);
        if (connection.lastReadOverLimit())
            result.refused = std::exchange(result.engineError, std::nullopt);
    } else if (rows > 1) {
        result.refused =
            itemHeldTwice(lookup.table, lookup.keyColumn, item,
                          spellingsOf(connection, lookup.table, lookup.keyColumn, item));
    } else {
        result.refused = outOfRange(result.value, *lookup.range, lookup.table, lookup.column, item);
    }
    return result;
}

QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                              sqlite3_column_bytes(statement, column)));
    }
}

QString valueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::fromStdString(velbrina::numberText(value.toDouble()));
    default:
        return value.toString();
    }
}

std::optional<double> valueNumber(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return static_cast<double>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return velbrina::decimalInput(value.toString().toStdString());
    default:
        return std::nullopt;
    }
}

std::optional<QString> outOfRange(const QVariant& value, const velbrina::ReferenceRange& range,
                                  const char* table, const char* column, const QString& item)
{
    // A blob is no number to the calculation, but a field shows it as text, which may read as one.
    const std::optional<double> number =
        value.typeId() == QMetaType::QByteArray
            ? velbrina::decimalInput(valueText(value).toStdString())
            : valueNumber(value);
    if (!number || range.holds(*number))
        return std::nullopt;
    return QStringLiteral("nel database il valore per '%1' %2 è %3, fuori dall’intervallo "
                          "ammesso, %4 %5. %6")
        .arg(item, amongForUser(table), valueText(value),
             QString::fromStdString(velbrina::rangeText(range)), inFile(table, column),
             QString::fromUtf8(kRepairOrRestore));
}
