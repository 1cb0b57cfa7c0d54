// The boxes of the picklist reads that fail: the table of each list, in the order the window
// reads them, and the first lines of its two messages.
#pragma once

#include "boxes.h"

struct ListReads {
    const char* table;
    const char* allItems;
    const char* defaultItem;
};

extern const ListReads kListReads[7];

// The two boxes of list `list` (index into kListReads) when both its reads fail with the
// engine's message `engine`.
QList<ShownBox> listReadErrors(int list, const QString& engine);
// The fourteen boxes of all seven lists failing with the same message.
QList<ShownBox> allListReadErrors(const QString& engine);
