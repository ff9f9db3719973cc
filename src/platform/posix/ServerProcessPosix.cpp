#include "platform/ServerProcess.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ServerProcess
{
namespace
{
int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    (void)!write(g_signalPipe[1], &c, 1);
}
} // namespace

void FixLocalZone()
{
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
}

qint64 RaiseDescriptorLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return -1;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    return files.rlim_cur == RLIM_INFINITY ? -1 : static_cast<qint64>(files.rlim_cur);
}

bool QuitOnStopRequests()
{
    // Signals end the event loop through a pipe, the only safe way out of a handler.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return false;
    auto* notifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    return true;
}
} // namespace ServerProcess
