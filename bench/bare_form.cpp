// The baseline of the start-up benchmark: the window's form built from ui/widget.ui on a plain
// QWidget, as the program starts it but with no database and no handlers. Built a second time
// with VELBRINA_BARE_SQLITE, it also loads the SQLite driver and opens and closes the reference
// database once, so that the benchmark can tell the driver's share from the reads'.
#include "ui_widget.h"

#include <QApplication>
#include <QWidget>

#ifdef VELBRINA_BARE_SQLITE
#include <sqlite3.h>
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
    window.show();
    return app.exec();
}
