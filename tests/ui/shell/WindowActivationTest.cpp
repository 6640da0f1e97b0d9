// The token a later start passes to the running program, and how the running program uses it to bring its
// window forward on each platform.
#include "ui/shell/WindowActivation.h"

#include <gtest/gtest.h>

using namespace VexilUI::WindowActivation;

// Only "wayland" and "wayland-egl" take the Wayland token, tagged "wayland:", and "xcb" takes the
// startup id, tagged "x11:". A near name such as "waylandish", another platform, or a missing
// token of the matching kind yields an empty result.
TEST(WindowActivation, ALaterStartPassesTheTokenOfItsOwnPlatform) {
    // The first member is the Wayland token and the second the X11 startup id, as the cases with
    // one side empty show.
    const LaunchTokens both{"wl-token", "launcher-1_TIME99"};
    const struct {
        LaunchTokens tokens;
        const char* platform;
        QByteArray passed;
    } cases[] = {
        {both, "wayland", "wayland:wl-token"},
        {both, "wayland-egl", "wayland:wl-token"}, // QT_QPA_PLATFORM=wayland-egl names it so
        {both, "waylandish", {}},
        {both, "xcb", "x11:launcher-1_TIME99"},
        {both, "offscreen", {}},
        {{{}, "launcher-1_TIME99"}, "wayland", {}},
        {{"wl-token", {}}, "xcb", {}},
        {{}, "xcb", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokenFor(c.tokens, QString::fromLatin1(c.platform)), c.passed) << c.platform;
}

// The tag is cut at the first colon only, so "wayland:abc:def" keeps "abc:def". A tag of the other
// platform, no tag, an empty token after "x11:" or empty input all give Way::Plain with no token
// and no time.
TEST(WindowActivation, TheRunningProgramUsesATokenOfItsPlatformOnly) {
    using Way = Activation::Way;
    const struct {
        const char* platform;
        QByteArray tagged;
        Way way;
        QByteArray token;
        // Set only for X11, from the startup id: "launcher-1_TIME99" gives 99, "no-time" nothing.
        std::optional<quint32> time;
    } cases[] = {
        {"wayland", "wayland:abc:def", Way::Wayland, "abc:def", {}},
        {"wayland-egl", "wayland:abc", Way::Wayland, "abc", {}},
        {"xcb", "x11:launcher-1_TIME99", Way::X11, "launcher-1_TIME99", 99},
        {"xcb", "x11:no-time", Way::X11, "no-time", {}},
        {"xcb", "wayland:abc", Way::Plain, {}, {}},
        {"wayland", "x11:launcher-1_TIME99", Way::Plain, {}, {}},
        {"offscreen", "x11:launcher-1_TIME99", Way::Plain, {}, {}},
        {"xcb", "x11:", Way::Plain, {}, {}},
        {"xcb", "launcher-1_TIME99", Way::Plain, {}, {}},
        {"xcb", {}, Way::Plain, {}, {}},
    };
    for (const auto& c : cases) {
        const Activation how = activationFor(QString::fromLatin1(c.platform), c.tagged);
        EXPECT_EQ(how.way, c.way) << c.platform << " " << c.tagged.constData();
        EXPECT_EQ(how.token, c.token) << c.tagged.constData();
        EXPECT_EQ(how.time, c.time) << c.tagged.constData();
    }
}

// The time is taken from the digits after the last "_TIME", so "a_TIME1_TIME4294967295" gives
// 4294967295; they must all be digits, fit in 32 bits and not be zero.
TEST(WindowActivation, AStartupIdGivesItsTimeAndIsEndedByName) {
    const struct {
        const char* id;
        std::optional<quint32> time;
    } cases[] = {
        {"xdg-launch-12-host_TIME4000", 4000},
        {"a_TIME1_TIME4294967295", 4294967295u},
        {"a_TIME4294967296", {}}, // beyond the X server's clock
        {"a_TIME", {}},
        {"a_TIME12x", {}},
        {"a_TIME-12", {}},
        {"a_TIME0", {}}, // "now", which proves nothing
        {"no-time", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startupTime(c.id), c.time) << c.id;

    EXPECT_EQ(startupRemoveMessage("launcher-1_TIME99"), "remove: ID=launcher-1_TIME99");
    // Quotes and backslashes in the id get a backslash in front: a"b\c is sent as a\"b\\c.
    EXPECT_EQ(startupRemoveMessage("a\"b\\c"), "remove: ID=a\\\"b\\\\c");
}

// Qt's Wayland platform activates with the token it finds in XDG_ACTIVATION_TOKEN at that moment.
TEST(WindowActivation, TheWaylandTokenIsInPlaceWhileTheWindowIsActivatedOnly) {
    // Cleared first, so the last check shows that withWaylandToken removed the variable again
    // rather than finding it already unset.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    QByteArray seen;
    withWaylandToken("abc-123", [&] { seen = qgetenv("XDG_ACTIVATION_TOKEN"); });
    EXPECT_EQ(seen, "abc-123");
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) << "left for programs started later";
}
