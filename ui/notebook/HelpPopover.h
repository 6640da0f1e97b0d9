#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QScrollArea;

namespace VexilUI {

// The shortcuts-and-examples panel under the help button: a popup of the window, so that a Wayland
// compositor places it next to the button as it does menus. A click elsewhere or Escape closes it; typed
// text closes it and goes on into the editor, so nothing typed is lost.
class HelpPopover : public QWidget {
    Q_OBJECT
public:
    explicit HelpPopover(QWidget* window);
    ~HelpPopover() override;

    // How the panel was asked for: from the keyboard it takes the focus (a screen reader reads it); from a
    // click it leaves the focus where it was until Tab moves into it.
    enum class Opening { Keyboard, Click };

    // Shows the panel hanging from the anchor's lower edge, its right edge on the anchor's, never over it.
    void showBelow(QWidget* anchor, Opening opening = Opening::Keyboard);
    // Where the panel goes for a button: below it, right edges lined up, inside the area across and no
    // taller than the room under the button (a shorter panel scrolls, a scroll bar wider). An invalid
    // area bounds nothing.
    static QRect placement(const QRect& button, QSize content, const QRect& area, int scrollBarWidth);
    bool isShown() const { return isVisible(); }
    // The help text, which takes the focus.
    QWidget* textView() const;
    // Where typed text goes once the panel has closed.
    void setTypingTarget(QWidget* target) { m_typingTarget = target; }
    QWidget* anchor() const { return m_anchor; }

    // Makes the button that opens the panel hold it in the accessible tree while it shows: a popup is no
    // child of the application's windows, so a screen reader's review of the window would not reach it.
    static void exposeUnder(QAbstractButton* button);

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void removeMonitor();
    // Closes the panel and hands a typed key on to the editor; false for a key the panel keeps.
    bool passOnTyping(QKeyEvent* event);
    // Down, Up, Page Down, Page Up, Space (in the panel) and (Ctrl+)Home or End scroll a panel that
    // scrolls; false for any other key.
    bool scrollByKey(const QKeyEvent* event);

    static constexpr int margin = 12;

    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_typingTarget;
    bool m_monitoring = false;
};

} // namespace VexilUI
