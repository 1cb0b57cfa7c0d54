// The baseline of the start-up benchmark: the window's form built from ui/widget.ui on a plain
// QWidget, as the program starts it but with no database and no handlers. Built a second time
// with VELBRINA_BARE_SQLITE, it also loads the SQLite driver and opens and closes the reference
// database once, so that the benchmark can tell the driver's share from the reads'.
#include "ui_widget.h"

#include <QApplication>
#include <QWidget>

#ifdef VELBRINA_BARE_SQLITE
#include <QSqlDatabase>
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
#ifdef VELBRINA_BARE_SQLITE
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bare");
        db.setDatabaseName(QStringLiteral("velbrina.sqlite"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        db.close();
    }
    QSqlDatabase::removeDatabase("bare");
#endif
    QWidget window;
    Ui_Widget form;
    form.setupUi(&window);
    window.show();
    return app.exec();
}
