#pragma once
// What a long-running server process asks of the system: the local zone,
// descriptors, and an orderly end on Ctrl+C, SIGTERM or the console closing.
#include <QtGlobal>

namespace ServerProcess
{
// The C library looks at the zone file again at every local time it makes
// unless TZ names it: named once, before anything reads the clock (POSIX).
void FixLocalZone();
// The open-descriptor limit raised as far as allowed; the limit then, or
// -1 where there is none to speak of.
qint64 RaiseDescriptorLimit();
// Ctrl+C, SIGINT, SIGTERM, the console closing or the session ending quit
// the application's event loop, posted from the handler in the only safe
// way. Once, with the application made; false when it could not be set up.
bool QuitOnStopRequests();
} // namespace ServerProcess
