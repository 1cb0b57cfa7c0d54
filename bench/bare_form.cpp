// The baselines of the start-up benchmark: the window's form built from ui/widget.ui on a plain
// QWidget, as the program starts it but with no database and no handlers, its lists empty.
// Built with VELBRINA_BARE_SQLITE, it also opens and closes the reference database once through
// SQLite, so that the benchmark can tell loading SQLite from the reads. Built with
// VELBRINA_FILLED_LISTS, its lists hold the program's items, compiled in, each on its default
// item: the program's window without a single read.
#include "ui_widget.h"

#include <QApplication>
#include <QWidget>

#ifdef VELBRINA_BARE_SQLITE
#include <sqlite3.h>
#endif
#ifdef VELBRINA_FILLED_LISTS
#include "list_items.h"

#include <QStringList>
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
#ifdef VELBRINA_BARE_SQLITE
    sqlite3* db = nullptr;
    sqlite3_open_v2("velbrina.sqlite", &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_close(db);
#endif
    QWidget window;
    Ui_Widget form;
    form.setupUi(&window);
#ifdef VELBRINA_FILLED_LISTS
#define VELBRINA_FILL(box, items)                                                                  \
    {                                                                                              \
        QStringList texts;                                                                         \
        for (const char* item : {VELBRINA_UNPACK items})                                           \
            texts << QString::fromUtf8(item);                                                      \
        form.box->addItems(texts);                                                                 \
        form.box->setCurrentIndex(int(texts.size()) - 1);                                          \
    }
#define VELBRINA_UNPACK(...) __VA_ARGS__
    VELBRINA_LISTS(VELBRINA_FILL)
#endif
    window.show();
    return app.exec();
}
