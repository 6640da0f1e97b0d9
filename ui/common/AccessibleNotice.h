#pragma once

#include "ui/common/Controls.h"

#include <QAccessible>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace VexilUI {

// A notification inside a widget, to assistive technology: a screen reader speaks its message as it shows,
// whatever has the focus. Qt's bridge passes a changed name on with its words but a changed description
// without them, so what is to be heard goes through one of these. The owner's own accessible object lists
// it as its last child while it exists.
class AccessibleNotice : public LeafAccessible {
public:
    // Made and registered with Qt's accessibility, which holds it; release() lets it go.
    static AccessibleNotice* make(QWidget* owner, std::function<QString()> message);
    void release();
    // Tells assistive technologies that it shows the message it has now.
    void announce();

    bool isValid() const override { return !m_owner.isNull(); }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override;

private:
    AccessibleNotice(QWidget* owner, std::function<QString()> message);

    QPointer<QWidget> m_owner;
    std::function<QString()> m_message;
};

} // namespace VexilUI
