// The program's icon, a small scope screen in the program's colours: the
// SVG installed for the desktop, built into the program and drawn at the
// sizes window managers ask for.
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "platform/win/user/user_window.h"

namespace {

constexpr int ICON_SIZES_PX[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

QIcon ProgramIcon() {
    QSvgRenderer renderer(QStringLiteral(":/karvo-scan/karvo-scan.svg"));
    QIcon icon;
    if (!renderer.isValid()) return icon;
    for (int size : ICON_SIZES_PX) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void SetProgramIcon() {
    QGuiApplication::setWindowIcon(ProgramIcon());
    // Desktops match the windows to the desktop entry, and so to its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("karvo-scan"));
}
