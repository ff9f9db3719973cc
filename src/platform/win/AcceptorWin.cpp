#include "platform/Acceptor.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <winsock2.h>

Acceptor::Acceptor(QTcpServer* server, std::function<void(QTcpSocket*)> take,
                   std::function<bool(const QByteArray& why)> outOfDescriptors, QObject* parent)
    : QObject(parent), server_(server), take_(std::move(take)),
      outOfDescriptors_(std::move(outOfDescriptors))
{
    // The server's own queue hands the connections over.
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            s->setParent(this);
            take_(s);
        }
    });
}

Acceptor::~Acceptor() = default;

void Acceptor::Accept() {}

void Acceptor::OutOfDescriptors(int error)
{
    Q_UNUSED(error);
}

void ShutWrite(qintptr descriptor)
{
    ::shutdown(static_cast<SOCKET>(descriptor), SD_SEND);
}
