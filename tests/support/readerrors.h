// The boxes of the picklist reads that fail: the table of each list, in the order the window
// reads them, and the first lines of its two messages; and what the seven lists show.
#pragma once

#include "boxes.h"

#include <QStringList>

class Widget;

struct ListReads {
    const char* table;
    const char* allItems;
    const char* defaultItem;
};

extern const ListReads kListReads[7];

// Why a read failed, as the user is told when the engine failed with `engine`: what happened
// and what to do, and the engine's words as a detail.
QString engineFailure(const QString& engine);

// The two boxes of list `list` (index into kListReads) when both its reads fail with the
// engine's message `engine`.
QList<ShownBox> listReadErrors(int list, const QString& engine);
// The fourteen boxes of all seven lists failing with the same message.
QList<ShownBox> allListReadErrors(const QString& engine);
// The box of the all-items read, or of the default read, of list `list` failing with `reason`.
ShownBox allItemsError(int list, const QString& reason);
ShownBox defaultError(int list, const QString& reason);

// What the user is told to do about a value the file should not hold.
extern const QString kRepairOrRestoreSentence;
// How the user knows a table of the file ("fra le province" for "Provincie").
QString amongFor(const QString& table);
// Why a read refuses an item that a table holds twice: the item, the file's table and column,
// and, where the engine takes rows written differently for the one item, how each is written.
QString itemTwice(const QString& item, const QString& table, const QString& column,
                  const QStringList& spellings = {});

// Why a read refuses a number outside its range: the file's table and column, the item, the
// value as the window would show it, and the range in words ("da 0.08 a 0.455").
QString outOfRange(const QString& table, const QString& column, const QString& item,
                   const QString& value, const QString& range);

// The box before the first result of a run from a database that is not the shipped one, the
// file at `path`.
ShownBox notShippedBox(const QString& path);

// What the seven lists of a window show, in the window's order: "items:current item" each.
QStringList listsShown(const Widget& window);
// The same for the shipped database: each list with all its items, on "Seleziona".
QStringList shippedLists();
// shippedLists() with one list showing `state` ("0:" for an empty list).
QStringList shippedListsBut(int list, const QString& state);
// Every list empty.
QStringList emptyLists();
