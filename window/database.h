// Connections to the reference database and the conversion of the values read from it.
#pragma once

#include "referenceranges.h"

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

// One row of a statement being run: its columns, typed as columnValue() gives them.
class DbRow
{
public:
    explicit DbRow(sqlite3_stmt* statement) : m_statement(statement) {}
    QVariant column(int index) const;

private:
    sqlite3_stmt* m_statement;
};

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
    // beside it is never applied, and the file is refused while one is there (an empty one, which
    // holds nothing, is read past, as the engine does); a file in WAL journal mode is refused,
    // since reading it would create files beside it. Nothing is ever made, changed
    // or removed beside the file. The file is treated as coming from elsewhere: its schema
    // cannot run functions or change the file, no value may exceed kMaxValueBytes, the engine's
    // temporary data (a large sort) stays in its memory, under its limit, instead of filling
    // temporary files, and each statement is stopped after a budget of the engine's steps (see
    // forEachRow). On failure nothing is returned and `error` says why, in the user's words
    // (what happened and what to do, with the engine's message as a detail), or why the file was
    // refused.
    static std::optional<DbConnection> open(const QString& path, QString& error);

    // Runs `statement`, with `key` bound to its one parameter when given, and hands each row to
    // `row` for as long as it returns true. Returns the engine's message when the statement
    // cannot be prepared or a row cannot be read (a value too long, the engine out of its memory
    // limit, or the step budget spent, which says so), nothing otherwise.
    std::optional<QString> forEachRow(const char* statement, const QString* key,
                                      const std::function<bool(const DbRow&)>& row) const;

    // The first column of the first row that `statement` gives for `key`, in `value` (a null
    // value when there is no row); the engine's message on failure, as forEachRow.
    std::optional<QString> firstValue(const char* statement, const QString& key,
                                      QVariant& value) const;

    // True when the last read failed at one of the bounds of open(): a value too long, the
    // engine's memory limit, or the step budget.
    bool lastReadOverLimit() const { return m_overLimit; }

    // The engine's result code of the read that just failed.
    int lastErrorCode() const;

private:
    explicit DbConnection(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
    mutable bool m_overLimit = false;
};

// The longest text or blob a read accepts, in bytes: the longest value the shipped file holds
// is under 1,000 bytes.
inline constexpr int kMaxValueBytes = 100000;

// A number column looked up by the text of an item (the statement's one parameter, compared
// with `keyColumn`), and the range that the values of the column must lie in. The table and
// columns are fixed names, as a statement writes them.
struct ValueLookup {
    const char* statement;
    const char* table;
    const char* keyColumn;
    const char* column;
    const velbrina::ReferenceRange* range;
};

// What a lookup gave: the first column of the only row (a null value when there is no row or
// the read failed); why the read failed, in the user's words (readFailure()); why the value is
// refused when the item has more than one row (as the engine compares the key column: a column
// declared COLLATE NOCASE finds 'mi' for 'MI'), when it is a number outside the column's range
// or not finite, or when the read failed at one of the bounds of DbConnection::open().
struct LookedUp {
    QVariant value;
    std::optional<QString> engineError;
    std::optional<QString> refused;
};
LookedUp lookUp(const DbConnection& connection, const ValueLookup& lookup, const QString& item);

// Why a read refuses the item `item` that `table` holds more than once in `keyColumn` (fixed
// names, as a statement writes them), and how the rows that the engine took for it are written
// where they differ.
QString itemHeldTwice(const char* table, const char* keyColumn, const QString& item,
                      const QStringList& spellings = {});

// A read of `connection` that failed with `failure` (what forEachRow() returned), as the user
// is told: what happened and what to do, in Italian, and the engine's own message as a detail.
QString readFailure(const DbConnection& connection, const QString& failure);

// A table or column name as a statement writes it, without its square brackets.
QString unbracketed(const char* name);
// How the user knows a table of the file (`table` as a statement writes it), for a message: "fra
// le province".
QString amongForUser(const char* table);
// Where a message's value lies in the file: "(nel file: tabella Provincie, colonna Provincia)".
QString inFile(const char* table, const char* column = nullptr);
// What the user can do about a value that the file should not hold.
extern const char kRepairOrRestore[];

// Column `column` of the statement's current row, typed as stored: an integer as a 64-bit
// integer, a real number as a double, a text as a string, a blob as bytes, NULL as a null value.
QVariant columnValue(sqlite3_stmt* statement, int column);

// A value as the window shows it: an integer as that integer, a real number as number text,
// a text as stored.
QString valueText(const QVariant& value);

// A value as a number: an integer or a real number as the double of the same value, a text
// read as a decimal number; nothing for NULL, a blob or a text that is not a number.
std::optional<double> valueNumber(const QVariant& value);

// Why `value`, read from `column` of `table` for `item`, is not used: it is a number (stored as
// one, or a text or blob whose text reads as one) outside `range`, or not finite. Nothing for a
// value inside the range and for one that is no number at all.
std::optional<QString> outOfRange(const QVariant& value, const velbrina::ReferenceRange& range,
                                  const char* table, const char* column, const QString& item);
