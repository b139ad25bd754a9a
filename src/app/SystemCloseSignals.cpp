/*
 * Carries a signal from onSignal to the event loop through a socket pair kept at file level, since
 * a plain C handler has no object to reach. The constructor opens the pair, watches its read end
 * and installs the handlers last. readPending empties the pair and emits closeRequested for each
 * byte, and the destructor takes the steps back in reverse.
 */
#include "SystemCloseSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_fds[2] = {-1, -1}; // [0] written by the handler, [1] read by the notifier
constexpr int HandledSignals[] = {SIGTERM, SIGINT};

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_fds[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

SystemCloseSignals::SystemCloseSignals(QObject *parent) : QObject(parent)
{
    // A second instance stops here without a notifier, so its destructor leaves the first one's
    // handlers and descriptors alone.
    if (g_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    // A full buffer must never block the handler; a lost byte is harmless
    // because one pending request is as good as many.
    ::fcntl(g_fds[0], F_SETFL, ::fcntl(g_fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(g_fds[1], F_SETFL, ::fcntl(g_fds[1], F_GETFL) | O_NONBLOCK);

    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SystemCloseSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : HandledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

SystemCloseSignals::~SystemCloseSignals()
{
    if (!m_notifier)
        return;
    // The handlers go before the descriptors are closed, so a late signal cannot write to a closed
    // one.
    for (const int signalNumber : HandledSignals)
        ::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void SystemCloseSignals::readPending()
{
    char buffer[16];
    ssize_t count;
    while ((count = ::read(g_fds[1], buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit closeRequested(buffer[i]);
    }
}
