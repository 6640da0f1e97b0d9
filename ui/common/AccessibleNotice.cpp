/*
 * Builds the notice's accessible interface from its owner, held through a QPointer. While the
 * owner lives, the notice takes the owner's window, screen area and accessible parent, and asks
 * the message callback for its name on each query. Once the owner is destroyed, or release()
 * clears it, isValid() is false and every query answers empty.
 */
#include "ui/common/AccessibleNotice.h"

namespace VexilUI {

AccessibleNotice::AccessibleNotice(QWidget* owner, std::function<QString()> message)
    : m_owner(owner), m_message(std::move(message)) {}

AccessibleNotice* AccessibleNotice::make(QWidget* owner, std::function<QString()> message) {
    auto* notice = new AccessibleNotice(owner, std::move(message));
    QAccessible::registerAccessibleInterface(notice);
    notifyAccessible(notice, QAccessible::ObjectCreated);
    return notice;
}

void AccessibleNotice::release() {
    m_owner = nullptr;
    // The owner is cleared before Qt deletes the interface; after this call the notice must not be
    // used.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(this));
}

void AccessibleNotice::announce() {
    // Named first, so that what the notification says as it shows is the new message.
    notifyAccessible(this, QAccessible::NameChanged);
    notifyAccessible(this, QAccessible::ObjectShow);
}

QWindow* AccessibleNotice::window() const {
    return m_owner ? m_owner->window()->windowHandle() : nullptr;
}

QAccessibleInterface* AccessibleNotice::parent() const {
    return m_owner ? QAccessible::queryAccessibleInterface(m_owner.data()) : nullptr;
}

QString AccessibleNotice::text(QAccessible::Text t) const {
    return t == QAccessible::Name && m_owner && m_message ? m_message() : QString();
}

QRect AccessibleNotice::rect() const {
    if (!m_owner) return {};
    return QRect(m_owner->mapToGlobal(QPoint(0, 0)), m_owner->size());
}

QAccessible::State AccessibleNotice::state() const {
    QAccessible::State state;
    state.readOnly = true;
    // An empty message counts as invisible, like a hidden owner, so a notice with nothing to say
    // is not shown.
    state.invisible = !m_owner || !m_owner->isVisible() || text(QAccessible::Name).isEmpty();
    return state;
}

} // namespace VexilUI
