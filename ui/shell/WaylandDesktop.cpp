#include "ui/shell/WaylandDesktop.h"

#include "server-decoration-palette-client.h"
#include "xdg-activation-v1-client.h"

#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>
#include <optional>

namespace VexilUI::WaylandDesktop {

namespace {

// The globals this layer binds, on an event queue of its own so that Qt's queue never sees their events.
struct Connection {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    xdg_activation_v1* activation = nullptr;
    org_kde_kwin_server_decoration_palette_manager* palettes = nullptr;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* connection = static_cast<Connection*>(data);
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        connection->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    else if (std::strcmp(interface, org_kde_kwin_server_decoration_palette_manager_interface.name) == 0)
        connection->palettes = static_cast<org_kde_kwin_server_decoration_palette_manager*>(
            wl_registry_bind(registry, name, &org_kde_kwin_server_decoration_palette_manager_interface, 1));
    (void)version;
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener registryListener{global, globalRemoved};

QPlatformNativeInterface* native() {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("wayland") && !platform.startsWith(QLatin1String("wayland-")))
        return nullptr;
    return QGuiApplication::platformNativeInterface();
}

// Made once, on the first use on Wayland; none elsewhere.
Connection* connection() {
    static std::optional<Connection> made;
    if (made) return made->display ? &*made : nullptr;
    made.emplace();
    QPlatformNativeInterface* interface = native();
    auto* display =
        interface ? static_cast<wl_display*>(interface->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display) return nullptr;
    made->display = display;
    made->queue = wl_display_create_queue(display);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), made->queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    wl_registry_add_listener(registry, &registryListener, &*made);
    wl_display_roundtrip_queue(display, made->queue);
    return &*made;
}

wl_surface* surfaceOf(QWindow* window) {
    QPlatformNativeInterface* interface = native();
    if (!interface || !window || !window->handle()) return nullptr;
    return static_cast<wl_surface*>(interface->nativeResourceForWindow("surface", window));
}

struct TokenAnswer {
    std::optional<QByteArray> token;
};

void tokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    static_cast<TokenAnswer*>(data)->token = QByteArray(token);
}

constexpr xdg_activation_token_v1_listener tokenListener{tokenDone};

} // namespace

bool activate(QWindow* window) {
    Connection* c = connection();
    wl_surface* surface = surfaceOf(window);
    if (!c || !c->activation || !surface) return false;
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(c->activation);
    TokenAnswer answer;
    xdg_activation_token_v1_add_listener(request, &tokenListener, &answer);
    // No input's serial: the request comes from a later start, not from the user's action in this window,
    // and the compositor decides whether that is worth the keyboard.
    if (const QString appId = QGuiApplication::desktopFileName(); !appId.isEmpty())
        xdg_activation_token_v1_set_app_id(request, appId.toUtf8().constData());
    xdg_activation_token_v1_set_surface(request, surface);
    xdg_activation_token_v1_commit(request);
    // The answer comes with the compositor's reply; a few round trips at most.
    for (int i = 0; i < 3 && !answer.token; ++i)
        if (wl_display_roundtrip_queue(c->display, c->queue) < 0) break;
    xdg_activation_token_v1_destroy(request);
    if (!answer.token) return false;
    xdg_activation_v1_activate(c->activation, answer.token->constData(), surface);
    wl_display_flush(c->display);
    return true;
}

bool setDecorationPalette(QWindow* window, const QString& colourSchemeFile) {
    Connection* c = connection();
    wl_surface* surface = surfaceOf(window);
    if (!c || !c->palettes || !surface) return false;
    static constexpr char doneFor[] = "_vexil_palette_surface";
    if (window->property(doneFor).value<quintptr>() == reinterpret_cast<quintptr>(surface)) return true;
    window->setProperty(doneFor, QVariant::fromValue(reinterpret_cast<quintptr>(surface)));
    // The palette lives as long as the surface it was made for: KWin drops it with the surface.
    org_kde_kwin_server_decoration_palette* palette =
        org_kde_kwin_server_decoration_palette_manager_create(c->palettes, surface);
    org_kde_kwin_server_decoration_palette_set_palette(palette,
                                                       QFile::encodeName(colourSchemeFile).constData());
    wl_display_flush(c->display);
    return true;
}

bool unmap(QWindow* window) {
    wl_surface* surface = surfaceOf(window);
    if (!surface) return false;
    // Qt destroys the surface right after, in the same flush.
    wl_surface_attach(surface, nullptr, 0, 0);
    wl_surface_commit(surface);
    return true;
}

} // namespace VexilUI::WaylandDesktop
