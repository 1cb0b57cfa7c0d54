#include "database.h"

#include "numbertext.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <memory>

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
// that made the change may undo it. The engine would apply either to what it reads.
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
        const QString name = path + QLatin1String(left.suffix);
        if (QFileInfo::exists(name))
            return QString::fromUtf8(left.description).arg(name);
    }
    return std::nullopt;
}

// The engine's own file system as the program's connections use it: the database file alone is
// opened, and nothing is ever removed. A rollback journal, a write-ahead log (and with it the
// "-shm" index) or a super-journal beside the database is never opened, made or deleted, so
// nothing another program left there is applied to a read, even where it appears after the check
// of open(); the read fails instead. The engine's temporary files, in the system's temporary
// folder, are opened as usual.
constexpr char kReadOnlyVfs[] = "velbrina-read-only";
constexpr int kFilesBeside = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;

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

// The program never asks SQLite how much memory it uses: that bookkeeping, about 1 M of the 74 M
// instructions of the start-up, is switched off before the first connection. (Also
// switching off SQLite's mutexes would save a tenth of a percent, and would break any other code
// in the process that uses SQLite from another thread.) Then the program's file system is
// registered beside the engine's default one, which stays the default for other code; where that
// failed, opening names the file system the engine lacks.
void configureOnce()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        if (sqlite3_initialize() != SQLITE_OK || !(g_engineVfs = sqlite3_vfs_find(nullptr)))
            return false;
        static sqlite3_vfs readOnly = *g_engineVfs;
        readOnly.pNext = nullptr;
        readOnly.zName = kReadOnlyVfs;
        readOnly.xOpen = openNothingBeside;
        readOnly.xDelete = deleteNothing;
        return sqlite3_vfs_register(&readOnly, 0) == SQLITE_OK;
    }();
    (void)configured;
}

}  // namespace

DbConnection::DbConnection(DbConnection&& other) noexcept : m_db(other.m_db)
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
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return DbConnection(db);
}

std::optional<QString>
DbConnection::forEachRow(const char* statement, const QString* key,
                         const std::function<bool(const QVariant&)>& row) const
{
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(m_db, statement, -1, &prepared, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(m_db));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(prepared,
                                                                          sqlite3_finalize);
    if (key) {
        const QByteArray text = key->toUtf8();
        if (sqlite3_bind_text(prepared, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT)
            != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(m_db));
    }
    for (;;) {
        const int rc = sqlite3_step(prepared);
        if (rc == SQLITE_DONE)
            return std::nullopt;
        if (rc != SQLITE_ROW)
            return QString::fromUtf8(sqlite3_errmsg(m_db));
        if (!row(columnValue(prepared, 0)))
            return std::nullopt;
    }
}

std::optional<QString> DbConnection::firstValue(const char* statement, const QString& key,
                                                QVariant& value) const
{
    value = QVariant();
    return forEachRow(statement, &key, [&value](const QVariant& v) {
        value = v;
        return false;
    });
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
