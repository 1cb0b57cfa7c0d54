// Connections to the reference database and the conversion of the values read from it.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

// The file of the reference database, looked up in the working directory.
inline constexpr const char kDatabaseFile[] = "velbrina.sqlite";

// The item every list holds for nothing chosen, and the item of the shutter lists that lets the
// user type the resistance.
inline const QString kNothingChosen = QStringLiteral("Seleziona");
inline const QString kTypedResistance = QStringLiteral("Altra");

// One open, read-only connection with a name of its own. It is closed and removed when the
// object goes away, so every query made on it must be destroyed first.
class DbConnection
{
public:
    explicit DbConnection(QString name);
    DbConnection(DbConnection&& other) noexcept;
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;
    DbConnection& operator=(DbConnection&&) = delete;
    ~DbConnection();

    QSqlDatabase database() const;

    // Adds and opens a new read-only connection to `path`, which waits only briefly for another
    // program's lock. A file in WAL journal mode is refused, since reading it would create files
    // beside it. On failure the connection is removed again, nothing is returned and `error`
    // holds the engine's message (or says why the file was refused).
    static std::optional<DbConnection> open(const QString& path, QString& error);

private:
    QString m_name;
};

// A value as the window shows it: an integer as that integer, a real number as number text,
// a text as stored.
QString valueText(const QVariant& value);

// A value as a number: an integer or a real number as the double of the same value, a text
// read as a decimal number; nothing for NULL or a text that is not a number.
std::optional<double> valueNumber(const QVariant& value);
