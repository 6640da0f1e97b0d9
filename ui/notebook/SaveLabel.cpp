/*
 * Gives the save label a status-bar accessible interface whose only possible child is the label's
 * notification, and the path that announces a message through that notification. announce stores
 * the message with the text the label shows at that moment, creates the notification on first use
 * with announcement() as its text, and triggers it; announcement() returns empty once the label's
 * text differs from the stored one.
 */
#include "ui/notebook/SaveLabel.h"

#include "ui/common/AccessibleNotice.h"

#include <QAccessibleWidget>

namespace VexilUI {

namespace {

class SaveLabelAccessible : public QAccessibleWidget {
public:
    explicit SaveLabelAccessible(SaveLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override {
        // The whole text, however much of it the row has room to show.
        if (t == QAccessible::Name && label()->accessibleName().isEmpty()) return label()->text();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return label()->notice() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? label()->notice() : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child == label()->notice() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* notice = label()->notice();
        // A notification marked invisible is never hit, even when the point lies inside its
        // rectangle.
        return notice && !notice->state().invisible && notice->rect().contains(x, y) ? notice : nullptr;
    }

private:
    SaveLabel* label() const { return static_cast<SaveLabel*>(widget()); }
};

} // namespace

SaveLabel::SaveLabel(QWidget* parent) : ElidedLabel(parent) {
    installAccessibleFactoryOf<SaveLabel, SaveLabelAccessible>();
}

SaveLabel::~SaveLabel() {
    // Qt's accessibility framework holds the notification, so the label only lets go of it.
    if (m_notice) m_notice->release();
}

QString SaveLabel::announcement() const {
    return text() == m_shownThen ? m_announced : QString();
}

QAccessibleInterface* SaveLabel::notice() const {
    return m_notice;
}

void SaveLabel::announce(const QString& message) {
    m_announced = message;
    m_shownThen = text();
    // The announced message shows until the label's text changes.
    if (!m_notice) m_notice = AccessibleNotice::make(this, [this] { return announcement(); });
    m_notice->announce();
}

} // namespace VexilUI
