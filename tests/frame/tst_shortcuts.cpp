// The desktop portal's GlobalShortcuts, against a stand-in portal on a
// private session bus (its own dbus-daemon): the program binds its three
// actions with the keys of [HotKeys] as preferred triggers, and the
// stand-in's Activated signal acts like the key. Signals from anyone but the
// portal, or for another session, do nothing; without a portal nothing is
// asked and nothing is shown.
#include "frame/Main.h"
#include "settings/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace standin
{
// Runs the program's main window against a D-Bus service object in the same process, so both ends
// of the exchange depend on one event loop. initTestCase starts the daemon and makes it the
// session bus before a window exists. Portal records the calls and the bound list, returns a
// request path at once and queues the Response signal behind it. The tests read those records,
// send Activated signals and wait on the widgets with QTRY macros, since a signal takes effect
// only once events are processed. noPortal needs the service name released by the test before it.
struct Shortcut {
    QString id;
    QVariantMap properties;
};
using Shortcuts = QList<Shortcut>;
} // namespace standin
// Has to stand at global scope, which is why the namespace is closed here and opened again below.
Q_DECLARE_METATYPE(standin::Shortcut)


namespace standin
{
// Qt derives the type's D-Bus signature from what is streamed here, so id before properties is the
// wire format; the reading operator must keep the same order.
QDBusArgument& operator<<(QDBusArgument& a, const Shortcut& s)
{
    a.beginStructure();
    a << s.id << s.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Shortcut& s)
{
    a.beginStructure();
    a >> s.id >> s.properties;
    a.endStructure();
    return a;
}

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal, as far as global shortcuts go: sessions, binding (it binds
// what it is asked), and Activated on demand.
class Portal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    explicit Portal(const QDBusConnection& bus) : bus_(bus) {}
    uint version() const { return 1; }

    QStringList calls;
    QString session;
    // Stays empty until a bind arrives for the current session, so its size tells when the
    // handshake is complete.
    Shortcuts bound;

    // Without a sessionPath the signal is for the session created last. The time is sent
    // explicitly as qulonglong because a plain 1 would travel as a 32-bit integer and change the
    // signal's signature.
    void Activate(const QString& id, const QString& sessionPath = QString())
    {
        QDBusMessage m = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Activated"));
        m << QVariant::fromValue(QDBusObjectPath(sessionPath.isEmpty() ? session : sessionPath))
          << id << QVariant::fromValue<qulonglong>(1) << QVariantMap();
        bus_.send(m);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message)
    {
        calls << QStringLiteral("CreateSession");
        // A caller ":1.5" with token "abc" gets a path ending in "/session/1_5/abc".
        session = kPath + QStringLiteral("/session/") + Sender(message) + QLatin1Char('/') +
                  options.value(QStringLiteral("session_handle_token")).toString();
        return Respond(message, options, {{QStringLiteral("session_handle"), session}});
    }
    // Spelt out in full: D-Bus finds the type by the name moc writes.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionPath, const QList<standin::Shortcut>& shortcuts,
                                  const QString&, const QVariantMap& options,
                                  const QDBusMessage& message)
    {
        calls << QStringLiteral("BindShortcuts");
        // A bind for another session is still counted and answered with success, but leaves bound
        // alone, so the test waiting on bound would time out.
        if (sessionPath.path() == session) bound = shortcuts;
        return Respond(message, options,
                       {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}});
    }

private:
    // ":1.42" becomes "1_42": an object path element may hold only letters, digits and
    // underscores.
    static QString Sender(const QDBusMessage& message)
    {
        QString s = message.service().mid(1);
        return s.replace(QLatin1Char('.'), QLatin1Char('_'));
    }
    // The request object's path, and its Response once the reply is out.
    QDBusObjectPath Respond(const QDBusMessage& message, const QVariantMap& options,
                            const QVariantMap& results)
    {
        const QString request = kPath + QStringLiteral("/request/") + Sender(message) +
                                QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        // Queued so that the method's own reply leaves first; a direct send would put Response
        // ahead of it. The path and results are captured by value because the caller's references
        // are gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, request, results] {
                QDBusMessage r = QDBusMessage::createSignal(
                    request, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"));
                // Response code 0 means success, and it must be unsigned to match the signal's
                // signature.
                r << 0u << results;
                bus_.send(r);
            },
            Qt::QueuedConnection);
        return QDBusObjectPath(request);
    }

    QDBusConnection bus_;
};
} // namespace standin

class TstShortcuts : public QObject
{
    Q_OBJECT

    QProcess daemon_;
    QString address_;

    // A connection of its own gives the caller a separate unique bus name, which is what lets the
    // test play both portal and intruder.
    QDBusConnection Connect(const QString& name)
    {
        return QDBusConnection::connectToBus(address_, name);
    }

private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Penwicket"));
        // Both types are registered before an object is exported: the slot takes the list, and the
        // list needs its element.
        qDBusRegisterMetaType<standin::Shortcut>();
        qDBusRegisterMetaType<QList<standin::Shortcut>>();
        // A private session bus: nothing of the machine's own.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY2(daemon_.waitForStarted(5000), "dbus-daemon is not installed");
        QByteArray line;
        // The address may come in pieces, so reading goes on to the newline, or gives up after 5
        // seconds of silence and fails the check below.
        while (!line.contains('\n') && daemon_.waitForReadyRead(5000))
            line += daemon_.readAllStandardOutput();
        address_ = QString::fromLatin1(line.trimmed());
        QVERIFY(address_.startsWith(QLatin1String("unix:")));
        // Qt opens the shared session connection once and keeps it, so the address must be in
        // place before the first use.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toLatin1());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }
    void cleanupTestCase()
    {
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }

    void boundAtThePortalAndActivated()
    {
        QDBusConnection bus = Connect(QStringLiteral("portal"));
        standin::Portal portal(bus);
        QVERIFY(bus.registerObject(standin::kPath, &portal,
                                   QDBusConnection::ExportAllSlots |
                                       QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(standin::kService));
        // A failed QVERIFY or QCOMPARE returns at once, so the clean-up hangs on a guard. Declared
        // after portal and before the window, it runs when the window is gone and portal still
        // lives.
        const auto gone = qScopeGuard([&] {
            bus.unregisterService(standin::kService);
            bus.unregisterObject(standin::kPath);
            QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
            QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
        });

        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        IniFile::WriteString(ini, "HotKeys", "Hide", "Ctrl+Alt+H");
        IniFile::WriteString(ini, "HotKeys", "Picture", "");
        IniFile::WriteString(ini, "HotKeys", "Quit", "Meta+Shift+Q");
        TFrm_Main w(dir.path());
        w.show();
        // Four, as the watch action is bound beside the three keys written above.
        QTRY_COMPARE(portal.bound.size(), 4);
        QCOMPARE(portal.calls, (QStringList{"CreateSession", "BindShortcuts"}));
        QStringList ids, triggers;
        for (const auto& s : portal.bound) {
            ids << s.id;
            triggers << s.properties.value(QStringLiteral("preferred_trigger")).toString();
            QVERIFY(!s.properties.value(QStringLiteral("description")).toString().isEmpty());
        }
        QCOMPARE(ids, (QStringList{"hide", "picture", "quit", "watch"}));
        // Letters turn lower case, Meta becomes LOGO and Shift moves ahead of it. An empty key and
        // an absent one both give an empty trigger.
        QCOMPARE(triggers, (QStringList{"CTRL+ALT+h", "", "SHIFT+LOGO+q", ""}));

        portal.Activate(QStringLiteral("hide"));
        QTRY_COMPARE(w.N_HideAll->text(), QStringLiteral("全部显示(&E)"));
        QVERIFY(w.pnl_top->isHidden() && w.Pnl_Info->isHidden());
        portal.Activate(QStringLiteral("hide"));
        QTRY_COMPARE(w.N_HideAll->text(), QStringLiteral("全部隐藏(&E)"));
        QVERIFY(!w.Pnl_Image->isHidden());
        portal.Activate(QStringLiteral("picture")); // no key of its own, still an action
        QTRY_VERIFY(w.Pnl_Image->isHidden());
        portal.Activate(QStringLiteral("watch")); // the watch list's note, the same way
        QTRY_VERIFY(w.WatchShown());

        // Not the portal, or not our session: nothing happens.
        QDBusConnection intruder = Connect(QStringLiteral("intruder"));
        // Path, interface, session and action are all genuine, so the sender is the only reason
        // left to ignore it.
        QDBusMessage fake =
            QDBusMessage::createSignal(standin::kPath, standin::kInterface, QStringLiteral("Activated"));
        fake << QVariant::fromValue(QDBusObjectPath(portal.session)) << QStringLiteral("quit")
             << QVariant::fromValue<qulonglong>(1) << QVariantMap();
        QVERIFY(intruder.send(fake));
        portal.Activate(QStringLiteral("quit"), standin::kPath + QStringLiteral("/session/other/x"));
        portal.Activate(QStringLiteral("nonsense"));
        // Nothing signals that a message was ignored, so the wait is a fixed time.
        QTest::qWait(300);
        QVERIFY(!w.Closed());

        // The same action now works, which shows that the silence before was not a dead
        // connection.
        portal.Activate(QStringLiteral("quit"));
        QTRY_VERIFY(w.Closed());
    }

    // A bus without the portal: the window starts as ever, shows nothing
    // more, and binds nothing.
    void noPortal()
    {
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(standin::kService));
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QTest::qWait(300);
        QStringList shown;
        // Class names are collected so that a failure says which window appeared.
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t != &w) shown << t->metaObject()->className();
        QCOMPARE(shown, QStringList());
        QCOMPARE(w.N_HideAll->text(), QStringLiteral("全部隐藏(&E)"));
        // A portal that comes later hears nothing from it.
        QDBusConnection bus = Connect(QStringLiteral("late"));
        standin::Portal portal(bus);
        QVERIFY(bus.registerObject(standin::kPath, &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(standin::kService));
        QTest::qWait(300);
        QCOMPARE(portal.calls, QStringList());
        bus.unregisterService(standin::kService);
        bus.unregisterObject(standin::kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("late"));
    }
};

QTEST_MAIN(TstShortcuts)
#include "tst_shortcuts.moc"
