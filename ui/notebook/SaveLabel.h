#pragma once

#include "ui/common/Controls.h"

#include <QString>

namespace VexilUI {

class AccessibleNotice;

// The status row's save label, where the notebook's short messages show too ("Copied 14 USD",
// "Not saved: …"). Assistive technologies find it as a status bar named by its whole text. A screen
// reader speaks a notification as it appears but not a label that changes away from the focus, so a
// message to be heard is announced through a notification inside the label, which stays until the
// label shows something else. A notification in a status bar is read by its message alone.
class SaveLabel : public ElidedLabel {
    Q_OBJECT
public:
    explicit SaveLabel(QWidget* parent = nullptr);
    ~SaveLabel() override;

    // Announces the message, usually the one the label now shows.
    void announce(const QString& message);
    // The message announced last while the label shows what it showed then; empty otherwise.
    QString announcement() const;
    // The notification, once a message was announced.
    QAccessibleInterface* notice() const;

private:
    QString m_announced;
    QString m_shownThen;                  // the label's text when the message was announced
    AccessibleNotice* m_notice = nullptr; // Qt's accessibility holds it; let go with the label
};

} // namespace VexilUI
