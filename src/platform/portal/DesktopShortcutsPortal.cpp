// The desktop portal's GlobalShortcuts, over the session bus. Every call is
// asynchronous: the portal may show a dialog and take its time, and the
// program never waits for it. Activations are believed only from the
// portal's own bus name and for our own session.
#include "platform/DesktopShortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QObject>
#include <QRandomGenerator>
#include <QWidget>

namespace
{
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// One entry of the list BindShortcuts takes, on the wire a structure of a string and a
// string-to-variant map.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;
} // namespace

// Qt wants these declarations at global scope, which is why the unnamed namespace closes above and
// opens again below.
Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcutList)

namespace
{
// The order of the two fields is the wire format, and the reading operator must keep the same one.
// qDBusRegisterMetaType needs both operators, though this code only sends the type.
QDBusArgument& operator<<(QDBusArgument& a, const PortalShortcut& s)
{
    a.beginStructure();
    a << s.id << s.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, PortalShortcut& s)
{
    a.beginStructure();
    a >> s.id >> s.properties;
    a.endStructure();
    return a;
}

// Accepts a handle either as a D-Bus object path or as a plain string. A missing value gives empty
// text, which the callers test for.
QString PathText(const QVariant& v)
{
    if (v.canConvert<QDBusObjectPath>()) return v.value<QDBusObjectPath>().path();
    return v.toString();
}

// A chain of asynchronous steps: the constructor asks for the interface's version, CreateSession
// opens a session, OnSession binds the actions, OnBound notes the outcome. Each step starts only
// when the one before has succeeded; on failure the chain stops quietly and Bound() stays false.
// QObject has to be the first base, as moc requires.
class PortalShortcuts final : public QObject, public DesktopShortcuts
{
    Q_OBJECT

public:
    PortalShortcuts(const QDBusConnection& bus, QWidget* window, std::vector<Action> actions,
                    std::function<void(int)> activated)
        : bus_(bus), actions_(std::move(actions)), activated_(std::move(activated))
    {
        // A static initialiser runs once per process, however many objects are made. The types
        // must be known to Qt D-Bus before OnSession sends the list.
        static const bool registered = [] {
            qDBusRegisterMetaType<PortalShortcut>();
            qDBusRegisterMetaType<PortalShortcutList>();
            return true;
        }();
        Q_UNUSED(registered);
        // The portal takes its parent window as text, on X11 the window id in hexadecimal: id
        // 0x3a00007 becomes "x11:3a00007". On other platforms parent_ stays empty, which means no
        // parent.
        if (window && QGuiApplication::platformName() == QLatin1String("xcb"))
            parent_ = QStringLiteral("x11:%1").arg(window->winId(), 0, 16);
        // Is there a portal with global shortcuts? Its version says so.
        QDBusMessage m = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        m << kInterface << QStringLiteral("version");
        Watch(bus_.asyncCall(m, 5000), [this](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage) return; // no portal: nothing more
            CreateSession();
        });
    }

    // Closing the session gives the shortcuts back. NoBlock sends the message without waiting for
    // a reply, so shutting down cannot hang on the portal.
    ~PortalShortcuts() override
    {
        if (!session_.isEmpty())
            bus_.call(QDBusMessage::createMethodCall(kService, session_,
                                                     QStringLiteral("org.freedesktop.portal.Session"),
                                                     QStringLiteral("Close")),
                      QDBus::NoBlock);
    }

    bool Bound() const override { return bound_; }

private slots:
    // Answer to CreateSession. Response 0 is success; any other value means cancelled or ended,
    // and then nothing is bound.
    void OnSession(uint response, const QVariantMap& results)
    {
        Unsubscribe(SLOT(OnSession(uint, QVariantMap)));
        if (response != 0) return;
        session_ = PathText(results.value(QStringLiteral("session_handle")));
        if (session_.isEmpty()) return;
        // Connected before BindShortcuts goes out, so that no activation is missed once the keys
        // are bound.
        bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                     SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        PortalShortcutList list;
        for (const Action& a : actions_) {
            QVariantMap p{{QStringLiteral("description"), a.description}};
            // Without a preferred key the entry is left out altogether, and the choice of key is
            // up to the desktop.
            if (!a.trigger.isEmpty()) p.insert(QStringLiteral("preferred_trigger"), a.trigger);
            list.append({a.id, p});
        }
        const QString token = Token();
        Subscribe(token, SLOT(OnBound(uint, QVariantMap)));
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                        QStringLiteral("BindShortcuts"));
        m << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(list) << parent_
          << QVariantMap{{QStringLiteral("handle_token"), token}};
        Watch(bus_.asyncCall(m, 120000), [this](const QDBusMessage& reply) {
            // If the call itself fails, no Response will follow, so the subscription goes.
            // Otherwise the reply names the request path that Follow checks.
            if (reply.type() != QDBusMessage::ReplyMessage)
                Unsubscribe(SLOT(OnBound(uint, QVariantMap)));
            else
                Follow(reply, SLOT(OnBound(uint, QVariantMap)));
        });
    }

    void OnBound(uint response, const QVariantMap&)
    {
        Unsubscribe(SLOT(OnBound(uint, QVariantMap)));
        bound_ = response == 0;
    }

    // Turns the portal's text id back into the index in the list given to Create. Ids not in the
    // list are ignored; of two equal ids the first would win.
    void OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                     const QVariantMap&)
    {
        if (session.path() != session_) return;
        // The handler may destroy this object, so no member may be touched after the call; hence
        // the return in the same statement.
        for (size_t i = 0; i < actions_.size(); ++i)
            if (actions_[i].id == id) return activated_(static_cast<int>(i)); // may end us
    }

private:
    void CreateSession()
    {
        const QString token = Token();
        Subscribe(token, SLOT(OnSession(uint, QVariantMap)));
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                        QStringLiteral("CreateSession"));
        m << QVariantMap{{QStringLiteral("handle_token"), token},
                         {QStringLiteral("session_handle_token"), Token()}};
        Watch(bus_.asyncCall(m, 120000), [this](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage)
                Unsubscribe(SLOT(OnSession(uint, QVariantMap)));
            else
                Follow(reply, SLOT(OnSession(uint, QVariantMap)));
        });
    }

    // Becomes the last element of an object path, where only letters, digits and underscores are
    // allowed.
    static QString Token()
    {
        return QStringLiteral("penwicket%1").arg(QRandomGenerator::global()->generate());
    }

    // The Request object a call will answer on, subscribed before the call.
    void Subscribe(const QString& token, const char* slot)
    {
        // The portal derives the path from the caller's unique bus name, without the colon and
        // with dots as underscores: ":1.42" becomes "1_42", and the path ends in "/request/1_42/"
        // and the token. Subscribing first matters because the answer could otherwise come before
        // anyone listens.
        QString sender = bus_.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        request_ = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
        bus_.connect(kService, request_, kRequest, QStringLiteral("Response"), this, slot);
    }
    // An older portal may answer on another path than the predicted one.
    void Follow(const QDBusMessage& reply, const char* slot)
    {
        const QString path = PathText(reply.arguments().value(0));
        if (path.isEmpty() || path == request_) return;
        Unsubscribe(slot);
        request_ = path;
        bus_.connect(kService, request_, kRequest, QStringLiteral("Response"), this, slot);
    }
    // request_ holds one path at a time, so slot must be the one last subscribed. With no request
    // open it does nothing, and repeated calls do no harm.
    void Unsubscribe(const char* slot)
    {
        if (request_.isEmpty()) return;
        bus_.disconnect(kService, request_, kRequest, QStringLiteral("Response"), this, slot);
        request_.clear();
    }

    // Runs then with the reply or with the error message, a timeout included, so each callback
    // checks the type first. The watcher is a child of this object and the connection has it as
    // context: once the object is gone, then is not called with a dangling this.
    void Watch(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> then)
    {
        auto* w = new QDBusPendingCallWatcher(call, this);
        connect(w, &QDBusPendingCallWatcher::finished, this,
                [then = std::move(then)](QDBusPendingCallWatcher* self) {
                    self->deleteLater();
                    then(self->reply());
                });
    }

    QDBusConnection bus_;
    std::vector<Action> actions_;
    std::function<void(int)> activated_;
    QString parent_;
    // Path of the request still waiting for its Response; empty when there is none.
    QString request_;
    // Session handle; stays empty until the portal has granted one, and the destructor closes only
    // a session that exists.
    QString session_;
    bool bound_ = false;
};
} // namespace

// A returned object says only that a bus is there. Whether the portal has taken the actions shows
// later, in Bound(), once the event loop has run.
std::unique_ptr<DesktopShortcuts> DesktopShortcuts::Create(QWidget* window, std::vector<Action> actions,
                                                           std::function<void(int)> activated)
{
    // No session bus at all (a bare X server, a service): nothing to ask.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    return std::make_unique<PortalShortcuts>(bus, window, std::move(actions), std::move(activated));
}

#include "DesktopShortcutsPortal.moc"
