// Connections to the reference database and the conversion of the values read from it.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The file of the reference database, looked up in the working directory.
inline constexpr const char kDatabaseFile[] = "velbrina.sqlite";

// The item every list holds for nothing chosen, and the item of the shutter lists that lets the
// user type the resistance.
inline const QString kNothingChosen = QStringLiteral("Seleziona");
inline const QString kTypedResistance = QStringLiteral("Altra");

// One open, read-only connection to the reference database, through SQLite itself. It is closed
// when the object goes away; every statement made on it is finalized before its call returns.
class DbConnection
{
public:
    DbConnection(DbConnection&& other) noexcept;
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;
    DbConnection& operator=(DbConnection&&) = delete;
    ~DbConnection();

    // Opens `path` read-only; the connection waits only briefly for another program's lock. The
    // file is read as it is: a write-ahead log or a rollback journal that another program left
    // beside it is never applied, and the file is refused while one is there; a file in WAL
    // journal mode is refused, since reading it would create files beside it. Nothing is ever
    // made, changed or removed beside the file. On failure nothing is returned and `error` holds
    // the engine's message (or says why the file was refused).
    static std::optional<DbConnection> open(const QString& path, QString& error);

    // Runs `statement`, with `key` bound to its one parameter when given, and hands the first
    // column of each row to `row` for as long as it returns true. Returns the engine's message
    // when the statement cannot be prepared or a row cannot be read, nothing otherwise.
    std::optional<QString> forEachRow(const char* statement, const QString* key,
                                      const std::function<bool(const QVariant&)>& row) const;

    // The first column of the first row that `statement` gives for `key`, in `value` (a null
    // value when there is no row); the engine's message on failure, as forEachRow.
    std::optional<QString> firstValue(const char* statement, const QString& key,
                                      QVariant& value) const;

private:
    explicit DbConnection(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};

// Column `column` of the statement's current row, typed as stored: an integer as a 64-bit
// integer, a real number as a double, a text as a string, a blob as bytes, NULL as a null value.
QVariant columnValue(sqlite3_stmt* statement, int column);

// A value as the window shows it: an integer as that integer, a real number as number text,
// a text as stored.
QString valueText(const QVariant& value);

// A value as a number: an integer or a real number as the double of the same value, a text
// read as a decimal number; nothing for NULL or a text that is not a number.
std::optional<double> valueNumber(const QVariant& value);
