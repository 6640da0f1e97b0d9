/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of quit on the event loop. The handler sets a flag
 * and writes a byte into one end of a socket pair. A socket notifier on the other end reads that
 * byte, clears the flag and runs quit on the thread that owns context.
 */
#include "ui/shell/QuitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace VexilUI {

namespace {

int wakeFds[2] = {-1, -1};
volatile std::sig_atomic_t signalPending = 0;

extern "C" void onQuitSignal(int) {
    signalPending = 1;
    const char byte = 1;
    // Only async-signal-safe work here; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
}

} // namespace

void installQuitSignalHandlers(QObject* context, std::function<void()> quit) {
    // Set up once: a second call does nothing.
    if (wakeFds[0] >= 0) return;
    // When the pair cannot be made, no handler is installed and the three signals keep whatever
    // action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeFds) != 0) return;
    auto* notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [quit = std::move(quit)] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(wakeFds[1], &byte, 1);
        signalPending = 0;
        if (quit) quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls the signal interrupts instead of letting them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

bool quitSignalPending() {
    return signalPending != 0;
}

} // namespace VexilUI
