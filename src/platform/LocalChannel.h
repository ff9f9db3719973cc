#pragma once
// What the command channel needs of the system: who is at the other end of
// a local socket, where a copy's socket may lie, and the rights it is made
// with. POSIX: sockets in private folders; Windows: named pipes whose
// access rule Qt sets.
#include <QString>
#include <QStringList>

class QLocalSocket;

namespace LocalChannel
{
// The other end runs as our user: anyone else is refused, root included.
bool SameUser(QLocalSocket* socket);
// Where the copy for one settings folder listens, best first: name is the
// channel's name for that folder. Only places that no other user can write
// to; none at all when there is no such place.
QStringList Places(const QString& configDir, const QString& name);
// The sockets of ours whose names begin with prefix in the folder where
// copies listen (other copies' and ones left by copies that ended).
QStringList OwnSockets(const QString& prefix);
// Something other than a socket lies at path: somebody's, left alone.
bool OtherThanSocket(const QString& path);
// The socket at path for its owner only.
void MakePrivate(const QString& path);
} // namespace LocalChannel
