#pragma once

#include <QDeadlineTimer>
#include <QMargins>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace VexilUI {

class NotebookController;

// The one main window: an ordinary decorated window whose client area is the notebook's root view.
// Closing it only hides it; with autosave its geometry is kept under "VexilMainWindow".
class NotebookWindow : public QWidget {
    Q_OBJECT
public:
    NotebookWindow(NotebookController& content, bool autosave);
    ~NotebookWindow() override;

    NotebookController& content() const { return m_content; }
    bool autosave() const { return m_autosave; }
    // Writes the geometry now (autosave only).
    void saveGeometryNow();
    // The stored geometry, if any (autosave only).
    void restoreStoredGeometry();
    // Fits the window into its screen's free area (keeping the minimum size), centred when asked.
    void fitToScreen(bool centre);
    // On by default: the window fits its screen when it shows. Off-screen renders keep the size asked.
    void setFitsScreen(bool on) { m_fitsScreen = on; }

    static QString autosaveName();

protected:
    // A bar placed at the top through the contents margins grows a window not yet shown by its height,
    // so the content keeps its size (a restored geometry already holds the bar).
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The window manager's frame as far as it is known, with room for rounding at fractional scales.
    QMargins frameAllowance() const;
    void refitToFrame();

    NotebookController& m_content;
    bool m_autosave;
    bool m_geometryRestored = false;
    bool m_fitsScreen = true;
    bool m_shownOnce = false;
    // A window manager frames and places a window only after it shows: for a while after the first show
    // a window that does not fit with its frame is fitted again.
    static constexpr int settlingMs = 5000;
    QDeadlineTimer m_settling;
    QTimer m_refitTimer;
    bool m_refitted = false;
    int m_contentTop = 0;
    QTimer m_saveTimer;
};

namespace MainWindow {

inline constexpr QSize defaultSize{749, 516};
inline constexpr QSize minSizeWithSidebar{600, 360};
inline constexpr QSize minSize{520, 360};
// Our own title strip: the platform's title bar sits outside the client area.
inline constexpr qreal titlebarHeight = 28;

// Makes the window around the controller's root view, centred, not yet shown.
std::unique_ptr<NotebookWindow> make(NotebookController& content, bool autosave);

} // namespace MainWindow
} // namespace VexilUI
