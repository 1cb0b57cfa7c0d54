// Draws the program's four images into the folder given as the only argument (default: the
// working directory), and the application icon in every size of the icon theme into ../icons
// beside it. They are drawn for this program and committed as PNG files.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

QImage canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A window with a shutter half lowered over it, on a blue tile, and a green arrow pointing down:
// less heat lost. Drawn on a grid of 128 units, as ../icons/velbrina.svg is.
QImage appIcon(int size = 128)
{
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 128.0, size / 128.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x5f, 0x99));
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);

    const QRectF frame(24, 20, 68, 88);
    p.setBrush(QColor(0xf4, 0xf1, 0xea));
    p.drawRect(frame);
    p.setBrush(QColor(0x9f, 0xd3, 0xf2));
    p.drawRect(frame.adjusted(6, 6, -6, -6));
    p.setBrush(QColor(0xf4, 0xf1, 0xea));
    p.drawRect(QRectF(frame.center().x() - 2, frame.top() + 6, 4, frame.height() - 12));

    // Shutter slats over the upper half.
    for (int i = 0; i < 6; ++i) {
        p.setBrush(i % 2 ? QColor(0xc9, 0x7b, 0x3c) : QColor(0xb0, 0x64, 0x2a));
        p.drawRect(QRectF(frame.left() - 2, frame.top() + i * 8, frame.width() + 4, 8));
    }

    QPainterPath arrow;
    arrow.moveTo(98, 44);
    arrow.lineTo(112, 44);
    arrow.lineTo(112, 78);
    arrow.lineTo(120, 78);
    arrow.lineTo(105, 100);
    arrow.lineTo(90, 78);
    arrow.lineTo(98, 78);
    arrow.closeSubpath();
    p.setBrush(QColor(0x4c, 0xc2, 0x5a));
    p.drawPath(arrow);
    return image;
}

QImage calculator()
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
    p.setBrush(QColor(0x5a, 0x60, 0x68));
    p.drawRoundedRect(QRectF(5.5, 1.5, 21, 29), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0xe6, 0xc9));
    p.drawRect(QRectF(8, 4, 16, 6));
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            p.setBrush(col == 2 && row == 3 ? QColor(0xef, 0x8a, 0x2f) : QColor(0xee, 0xee, 0xee));
            p.drawRoundedRect(QRectF(8 + col * 5.5, 12.5 + row * 4.5, 4.5, 3.5), 0.8, 0.8);
        }
    return image;
}

QImage eraser()
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(16, 16);
    p.rotate(-40);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
    p.setBrush(QColor(0xf2, 0x8b, 0xa8));
    p.drawRoundedRect(QRectF(-3, -6, 15, 12), 2, 2);
    p.setBrush(QColor(0x6f, 0x9e, 0xd8));
    p.drawRoundedRect(QRectF(-13, -6, 10, 12), 2, 2);
    p.resetTransform();
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 29), QPointF(28, 29));
    return image;
}

QImage floppy()
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(3.5, 3.5);
    body.lineTo(24, 3.5);
    body.lineTo(28.5, 8);
    body.lineTo(28.5, 28.5);
    body.lineTo(3.5, 28.5);
    body.closeSubpath();
    p.setPen(QPen(QColor(0x17, 0x3f, 0x6b), 1));
    p.setBrush(QColor(0x2e, 0x6d, 0xb4));
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xdd, 0xe3, 0xea));
    p.drawRect(QRectF(9, 4, 13, 8));
    p.setBrush(QColor(0x2e, 0x6d, 0xb4));
    p.drawRect(QRectF(17, 5.5, 3, 5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 16, 18, 11));
    p.setPen(QPen(QColor(0xaa, 0xaa, 0xaa), 1));
    for (int y : {19, 22, 25})
        p.drawLine(QPointF(9, y + 0.5), QPointF(23, y + 0.5));
    return image;
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    const bool ok = appIcon().save(out.filePath(QStringLiteral("app_icon.png")))
                    // The icon inside the Windows executable.
                    && appIcon().save(out.filePath(QStringLiteral("app_icon.ico")))
                    && calculator().save(out.filePath(QStringLiteral("Calculator.png")))
                    && eraser().save(out.filePath(QStringLiteral("pulisci.png")))
                    && floppy().save(out.filePath(QStringLiteral("salva.png")));
    if (!ok)
        return 1;
    // The sizes of the desktop's icon theme.
    const QDir icons(out.filePath(QStringLiteral("../icons")));
    for (int size : {16, 32, 48, 64, 128, 256}) {
        if (!appIcon(size).save(icons.filePath(QStringLiteral("velbrina-%1.png").arg(size))))
            return 1;
    }
    return 0;
}
