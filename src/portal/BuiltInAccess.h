#pragma once
// The built-in portal, reached the way a remote one is: a network access
// manager that answers its own reserved host from a Service, in process, and
// passes every other address on. The host is under ".invalid", a name that
// can never reach DNS or the network.
#include <QNetworkAccessManager>

namespace Portal
{
class Service;

inline constexpr char kBuiltInHost[] = "penwicket-portal.invalid";

class BuiltInAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit BuiltInAccess(QObject* parent = nullptr) : QNetworkAccessManager(parent) {}
    // The service that answers the reserved host; none: it is not answered.
    void SetService(Service* service) { service_ = service; }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    Service* service_ = nullptr;
};
} // namespace Portal
