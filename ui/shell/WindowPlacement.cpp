#include "ui/shell/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace VexilUI {

void showCentred(QWidget* window) {
    if (const QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    // The offscreen platform warns on raise(); it has nothing to raise above anyway.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
    window->activateWindow();
}

void closeOnEscape(QWidget* window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

FittedFrame fitFrame(QSize client, QPoint frameTopLeft, QMargins frame, QRect area, QSize minimumClient,
                     bool centre) {
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = client.boundedTo(room).expandedTo(minimumClient);
    const QSize outer = size.grownBy(frame);
    const auto place = [](int at, int length, int start, int span) {
        // Past the far edge first, then the near one, so an oversized window keeps its top-left visible.
        return std::max(start, std::min(at, start + span - length));
    };
    QPoint topLeft = frameTopLeft;
    if (centre)
        topLeft = QPoint(area.left() + (area.width() - outer.width()) / 2,
                         area.top() + (area.height() - outer.height()) / 2);
    topLeft = QPoint(place(topLeft.x(), outer.width(), area.left(), area.width()),
                     place(topLeft.y(), outer.height(), area.top(), area.height()));
    return {size, topLeft};
}

} // namespace VexilUI
