#include "database.h"

#include "numbertext.h"

#include <QFile>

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

// The program never asks SQLite how much memory it uses: that bookkeeping, about 1 M of the 74 M
// instructions of the start-up, is switched off before the first connection. (Also
// switching off SQLite's mutexes would save a tenth of a percent, and would break any other code
// in the process that uses SQLite from another thread.)
void configureOnce()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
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
    if (inWalMode(path)) {
        error = QStringLiteral("il file è in modalità WAL: leggerlo creerebbe altri file "
                               "accanto. Va riportato alla modalità DELETE (PRAGMA "
                               "journal_mode=DELETE).");
        return std::nullopt;
    }
    configureOnce();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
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
