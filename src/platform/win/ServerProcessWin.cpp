#include "platform/ServerProcess.h"

#include <QCoreApplication>

#include <windows.h>

namespace ServerProcess
{
namespace
{
// Ctrl+C, Ctrl+Break, the console closing or the session ending: the
// handler runs on a thread of its own and only posts the quit.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
    return TRUE;
}
} // namespace

void FixLocalZone() {}

qint64 RaiseDescriptorLimit()
{
    return -1; // sockets are handles, not a small table
}

bool QuitOnStopRequests()
{
    return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}
} // namespace ServerProcess
