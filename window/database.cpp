#include "database.h"

#include "numbertext.h"

#include <QAtomicInteger>
#include <QSqlError>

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
    static QAtomicInteger<quint64> counter;
    const QString name = QStringLiteral("velbrina-%1").arg(counter.fetchAndAddRelaxed(1));
    DbConnection connection(name);
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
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
