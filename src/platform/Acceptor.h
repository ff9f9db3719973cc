#pragma once
// Connections taken from a listening QTcpServer, per system. POSIX: taken
// here from the listening descriptor, with a spare descriptor kept back for
// the moment they run out (QTcpServer would try again at once for ever and
// take no one); Windows, which has no small table of descriptors to run out
// of: from the server's own queue.
#include <QObject>

#include <functional>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

class Acceptor : public QObject
{
    Q_OBJECT

public:
    // take: each new connection, a child of the acceptor. outOfDescriptors:
    // told why when descriptors run out; true when it let a connection go
    // to make room. When it could not, the client waiting is taken with the
    // spare descriptor and closed at once, so that it is told rather than
    // left waiting. Accepting pauses 50 ms after each time they run out.
    Acceptor(QTcpServer* server, std::function<void(QTcpSocket*)> take,
             std::function<bool(const QByteArray& why)> outOfDescriptors,
             QObject* parent = nullptr);
    ~Acceptor() override;

private:
    void Accept();
    void OutOfDescriptors(int error);

    QTcpServer* server_;
    std::function<void(QTcpSocket*)> take_;
    std::function<bool(const QByteArray&)> outOfDescriptors_;
    QSocketNotifier* notifier_ = nullptr;
    int spare_ = -1;
};

// The socket's sending side shut (once what it has written is out): the
// client reads the end of the answer while its own bytes still come.
void ShutWrite(qintptr descriptor);
