#include "ui/shell/KeyInputWarmup.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>

#include <memory>

namespace VexilUI {

namespace {

// The keysym of the left Shift key: the compose state passes over modifiers, so feeding one changes
// nothing, whatever sequence the user may be in.
constexpr quint32 kShiftKeysym = 0xffe1;

QPlatformInputContext* composeContext() {
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    QPlatformInputContext* context = integration ? integration->inputContext() : nullptr;
    if (!context || qstrcmp(context->metaObject()->className(), "QComposeInputContext") != 0) return nullptr;
    return context;
}

// Whether the context took the key: it reads its table only for a focus that takes input methods.
bool warm(QPlatformInputContext* context) {
    if (!context->inputMethodAccepted()) return false;
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 0, kShiftKeysym, 0);
    context->filterEvent(&shift);
    return true;
}

} // namespace

void warmKeyInputOnceFocused() {
    if (!composeContext()) return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    // After the window has shown and drawn, so its first picture waits for nothing.
    *connection = QObject::connect(qApp, &QGuiApplication::focusObjectChanged, qApp, [connection] {
        QTimer::singleShot(0, qApp, [connection] {
            QPlatformInputContext* context = composeContext();
            if (!*connection || !context || !warm(context)) return;
            QObject::disconnect(*connection);
            *connection = {};
        });
    });
}

} // namespace VexilUI
