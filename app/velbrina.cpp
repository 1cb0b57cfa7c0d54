// Velbrina: the yearly primary-energy saving of a replaced shutter, and its declaration.
#include "widget.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    Widget window;
    window.show();
    app.exec();
    return 0;
}
