// Velbrina: the yearly primary-energy saving of a replaced shutter, and its declaration.
#include "savefile.h"
#include "widget.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    prepareSaving();
    QApplication app(argc, argv);
    // The desktop matches the window to its menu entry and icon through these names.
    QApplication::setApplicationName(QStringLiteral("Velbrina"));
    QApplication::setApplicationVersion(QStringLiteral(VELBRINA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(VELBRINA_APP_ID));
    QApplication::setStyle(QStringLiteral("Fusion"));
    Widget window;
    window.show();
    app.exec();
    return 0;
}
