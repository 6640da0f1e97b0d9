#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QObject;

namespace VexilUI {

// Where copied text goes: the system clipboard in normal use, a memory one for scripted checks so the
// user's clipboard is never touched.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual void clear() = 0;
    virtual void setString(const QString& text) = 0;
    // The plain text held, if any.
    virtual std::optional<QString> string() const = 0;
    // Puts the text on the pasteboard, then answers whether the pasteboard holds it (at once, or later
    // where the system may still refuse it). A newer put supersedes one still waiting: that one never
    // answers.
    virtual void put(const QString& text, const std::function<void(bool held)>& answer);
};

class SystemPasteboard final : public Pasteboard {
public:
    SystemPasteboard();
    ~SystemPasteboard() override;
    void clear() override;
    void setString(const QString& text) override;
    std::optional<QString> string() const override;
    // Sets the clipboard while a window of the program has the keyboard (a desktop drops a selection set
    // while the keys are on no window of it, as on KWin just after a menu went), waiting a while for one,
    // then, after a moment for the desktop to refuse it, checks that it still holds the text; a refused
    // copy is set once more, and answered false when refused again. Text the clipboard already holds
    // from the program is only checked.
    void put(const QString& text, const std::function<void(bool held)>& answer) override;

    // How long the desktop gets to refuse a selection, and how long a copy waits for the keyboard.
    static constexpr int kSettleMs = 250;
    static constexpr int kKeyboardWaitMs = 1500;

private:
    void attempt(const QString& text, const std::function<void(bool)>& answer, int triesLeft,
                 qint64 waitUntil);
    void verify(const QString& text, const std::function<void(bool)>& answer, int triesLeft);

    // The waits of the put under way; replaced by the next put, which cancels them.
    std::unique_ptr<QObject> m_waits;
};

// Makes the action run when it is chosen from a menu by a key while the menu still has the keyboard,
// before the menu closes (and once more as the menu closes, as any action): KWin gives the keyboard back
// to the window only at the next key, and drops a clipboard set in between. For actions that copy.
void runBeforeItsMenuCloses(QAction* action);

class MemoryPasteboard final : public Pasteboard {
public:
    void clear() override { m_text.reset(); }
    void setString(const QString& text) override { m_text = text; }
    std::optional<QString> string() const override { return m_text; }

private:
    std::optional<QString> m_text;
};

} // namespace VexilUI
