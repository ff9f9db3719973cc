#include "platform/Acceptor.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

Acceptor::Acceptor(QTcpServer* server, std::function<void(QTcpSocket*)> take,
                   std::function<bool(const QByteArray& why)> outOfDescriptors, QObject* parent)
    : QObject(parent), server_(server), take_(std::move(take)),
      outOfDescriptors_(std::move(outOfDescriptors))
{
    server_->pauseAccepting();
    notifier_ = new QSocketNotifier(server_->socketDescriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Acceptor::Accept);
    spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

Acceptor::~Acceptor()
{
    if (spare_ >= 0) ::close(spare_);
}

void Acceptor::Accept()
{
    const int listening = static_cast<int>(server_->socketDescriptor());
    for (int i = 0; i < 64; ++i) {
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            return OutOfDescriptors(errno);
        }
        auto* s = new QTcpSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            ::close(fd);
            delete s;
            continue;
        }
        take_(s);
    }
}

void Acceptor::OutOfDescriptors(int error)
{
    // Room for the next one: the caller lets a connection go. With none to
    // let go, the spare descriptor takes the waiting client and closes it.
    if (!outOfDescriptors_(QByteArray(std::strerror(error))) && spare_ >= 0) {
        ::close(spare_);
        const int fd = ::accept4(static_cast<int>(server_->socketDescriptor()), nullptr, nullptr,
                                 SOCK_CLOEXEC);
        if (fd >= 0) ::close(fd);
        spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // Not at once again: a moment for descriptors to come back.
    notifier_->setEnabled(false);
    QTimer::singleShot(50, this, [this] { notifier_->setEnabled(true); });
}

void ShutWrite(qintptr descriptor)
{
    ::shutdown(static_cast<int>(descriptor), SHUT_WR);
}
