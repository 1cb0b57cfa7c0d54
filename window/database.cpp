#include "database.h"

#include "numbertext.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlError>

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

}  // namespace

DbConnection::DbConnection(QString name) : m_name(std::move(name)) {}

DbConnection::DbConnection(DbConnection&& other) noexcept : m_name(std::move(other.m_name))
{
    other.m_name.clear();
}

DbConnection::~DbConnection()
{
    if (m_name.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DbConnection::database() const { return QSqlDatabase::database(m_name, false); }

std::optional<DbConnection> DbConnection::open(const QString& path, QString& error)
{
    if (inWalMode(path)) {
        error = QStringLiteral("il file è in modalità WAL: leggerlo creerebbe altri file "
                               "accanto. Va riportato alla modalità DELETE (PRAGMA "
                               "journal_mode=DELETE).");
        return std::nullopt;
    }
    static QAtomicInteger<quint64> counter;
    const QString name = QStringLiteral("velbrina-%1").arg(counter.fetchAndAddRelaxed(1));
    DbConnection connection(name);
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        opened = db.open();
        if (!opened)
            error = db.lastError().databaseText();
    }
    if (!opened)
        return std::nullopt;
    return connection;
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
