#include "ui/notebook/SaveLabel.h"

#include <QAccessibleWidget>

namespace VexilUI {

// The announced message: a notification inside the label, showing until the label's text changes.
class SaveLabelNotice : public QAccessibleInterface {
public:
    explicit SaveLabelNotice(SaveLabel* label) : m_label(label) {}
    void detach() { m_label = nullptr; }

    bool isValid() const override { return !m_label.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_label ? m_label->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_label ? QAccessible::queryAccessibleInterface(m_label.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && m_label ? m_label->announcement() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!m_label) return {};
        return QRect(m_label->mapToGlobal(QPoint(0, 0)), m_label->size());
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !m_label || !m_label->isVisible() || m_label->announcement().isEmpty();
        return state;
    }

private:
    QPointer<SaveLabel> m_label;
};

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
    if (m_notice) {
        m_notice->detach();
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(m_notice));
    }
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
    if (!m_notice) {
        m_notice = new SaveLabelNotice(this);
        QAccessible::registerAccessibleInterface(m_notice);
        notifyAccessible(m_notice, QAccessible::ObjectCreated);
    }
    // Named first, so that what the notification says as it shows is the new message.
    notifyAccessible(m_notice, QAccessible::NameChanged);
    notifyAccessible(m_notice, QAccessible::ObjectShow);
}

} // namespace VexilUI
