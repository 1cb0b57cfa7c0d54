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
        error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return std::nullopt;
    }
    if (std::optional<QString> failure = distrustFile(db)) {
        error = std::move(*failure);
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

LookedUp lookUp(const DbConnection& connection, const ValueLookup& lookup, const QString& item)
{
    LookedUp result;
    result.engineError = connection.firstValue(lookup.statement, item, result.value);
    if (result.engineError && connection.lastReadOverLimit())
        result.refused = std::exchange(result.engineError, std::nullopt);
    else if (!result.engineError)
        result.refused = outOfRange(result.value, *lookup.range, lookup.table, lookup.column, item);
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
    return QStringLiteral("nella tabella %1 il valore di %2 per '%3' è %4, fuori dall’intervallo "
                          "ammesso (%5).")
        .arg(QLatin1String(table), QLatin1String(column), item, valueText(value),
             QString::fromStdString(velbrina::rangeText(range)));
}
