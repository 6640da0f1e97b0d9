/*
 * Asks the desktop for dark window decorations. A KDE colour scheme is built from the application
 * palette, written to the cache folder, and reused for as long as the palette gives the same text.
 * On X11, askForDarkTitleBar sets two string properties on a window; on Wayland, the Watcher
 * passes the same scheme file to WaylandDesktop. The Watcher is installed on the whole application
 * and reacts both to native window creation (WinIdChange) and to exposure, so a window is covered
 * again each time it gets a new native window or surface.
 */
#include "ui/shell/DarkTitleBar.h"

#include "core/values/DataFile.h"
#include "ui/shell/WaylandDesktop.h"
#include "ui/shell/X11Connection.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPalette>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <cstring>

namespace VexilUI {

using X11::atom;

namespace {

// Interns both atoms by name; the predefined STRING atom needs no lookup. If either atom cannot be
// had, the window is left untouched. Nothing is flushed here; the caller flushes.
void setStringProperty(xcb_connection_t* connection, xcb_window_t window, const char* name, const char* type,
                       const QByteArray& value) {
    const xcb_atom_t property = atom(connection, name);
    const xcb_atom_t kind =
        std::strcmp(type, "STRING") == 0 ? xcb_atom_t(XCB_ATOM_STRING) : atom(connection, type);
    if (property == XCB_ATOM_NONE || kind == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, kind, 8,
                        static_cast<uint32_t>(value.size()), value.constData());
}

// Decimal "r,g,b", the form KDE colour schemes use, e.g. "255,128,0".
QByteArray rgb(const QColor& colour) {
    return QByteArray::number(colour.red()) + ',' + QByteArray::number(colour.green()) + ',' +
           QByteArray::number(colour.blue());
}

// The program's own windows: not its menus, tooltips or the hidden leader Qt makes on X11.
bool decorated(Qt::WindowType type) {
    return type == Qt::Window || type == Qt::Dialog;
}

class Watcher final : public QObject {
public:
    using QObject::QObject;

    // Never consumes an event: it only adds requests and passes every event on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // internalWinId is 0 until a native window exists, so the request waits until there is
            // one to set properties on.
            if (widget->isWindow() && decorated(widget->windowType()) && widget->internalWinId())
                askForDarkTitleBar(*widget);
        } else if (event->type() == QEvent::Expose && watched->isWindowType()) {
            // On Wayland the surface is new each time the window shows; it exists once exposed.
            auto* window = static_cast<QWindow*>(watched);
            if (decorated(window->type()) && window->isExposed())
                WaylandDesktop::setDecorationPalette(window, darkColourSchemeFile());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QString darkColourSchemeFile() {
    const QPalette palette = QApplication::palette();
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const QColor muted = palette.color(QPalette::Disabled, QPalette::WindowText);
    const QColor accent = palette.color(QPalette::Highlight);
    QByteArray scheme = "[General]\nColorScheme=VexilDark\nName=Vexil Dark\n\n";
    // KWin's title bar takes its colours from [WM]; Breeze from the header colours where a scheme has them.
    scheme += "[WM]\nactiveBackground=" + rgb(window) + "\nactiveForeground=" + rgb(text) +
              "\nactiveBlend=" + rgb(window) + "\ninactiveBackground=" + rgb(window) +
              "\ninactiveForeground=" + rgb(muted) + "\ninactiveBlend=" + rgb(window) + "\n";
    // All six colour groups get the same text and accent colours. Only View takes its background
    // from Base; the others take it from Window.
    for (const char* group : {"Window", "Header", "Button", "View", "Tooltip", "Complementary"}) {
        const bool view = std::strcmp(group, "View") == 0;
        const QColor background = palette.color(view ? QPalette::Base : QPalette::Window);
        scheme += QByteArray("\n[Colors:") + group + "]\nBackgroundNormal=" + rgb(background) +
                  "\nBackgroundAlternate=" + rgb(palette.color(QPalette::AlternateBase)) +
                  "\nForegroundNormal=" + rgb(text) + "\nForegroundInactive=" + rgb(muted) +
                  "\nDecorationFocus=" + rgb(accent) + "\nDecorationHover=" + rgb(accent) + "\n";
    }
    scheme += "\n[Colors:Selection]\nBackgroundNormal=" + rgb(accent) +
              "\nForegroundNormal=" + rgb(palette.color(QPalette::HighlightedText)) + "\n";

    static QString written;
    static QByteArray writtenScheme;
    // A repeat call with an unchanged palette returns the cached path without touching the disk.
    if (!written.isEmpty() && writtenScheme == scheme) return written;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // With no writable cache folder there is no file to name, so KWin gets no scheme property.
    if (dir.isEmpty()) return {};
    const QString path = QDir(dir).filePath(QStringLiteral("VexilDark.colors"));
    // Written like the program's other files: the user's alone, in a folder of the user's alone.
    const VexilCore::DataFile::ReadResult existing = VexilCore::DataFile::read(path, 1 << 20);
    // The file already on disk is read and compared, so an identical scheme is not written again.
    // The cached path and scheme are set only when this line does not return.
    if ((!existing.ok() || existing.bytes != scheme) && VexilCore::DataFile::write(path, scheme)) return {};
    written = path;
    writtenScheme = scheme;
    return written;
}

void askForDarkTitleBar(QWidget& window) {
    xcb_connection_t* connection = X11::connection();
    // X11::connection() gives null when not on X11, so elsewhere this does nothing.
    if (!connection) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    setStringProperty(connection, id, "_GTK_THEME_VARIANT", "UTF8_STRING", QByteArrayLiteral("dark"));
    if (const QString scheme = darkColourSchemeFile(); !scheme.isEmpty())
        setStringProperty(connection, id, "_KDE_NET_WM_COLOR_SCHEME", "STRING", QFile::encodeName(scheme));
    // Flushed so the queued property changes are sent now, rather than waiting for Qt's next
    // request.
    xcb_flush(connection);
}

void askForDarkDecorationsOnEveryWindow(QObject* owner) {
    // The filter sits on the application object, so it sees the events of every object. Its
    // parent, owner, decides how long it lives.
    QCoreApplication::instance()->installEventFilter(new Watcher(owner));
}

} // namespace VexilUI
