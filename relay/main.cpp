// penwicket-portal [--config FILE] [--port N] [--listen ADDRESS] [--demo]
//                  [--sources FILE]
// Serves quote pages and charts of the portal's form over HTTP: from the
// public sources (the [Sources] section of the config, else their
// defaults), or made-up ones with --demo. One machine can serve every copy
// on a network; GET /healthz tells its monitoring how the sources are.
// Logs are one line each on standard error, for the journal.
#include "Relay.h"

#ifdef Q_OS_LINUX
#include <pwd.h>
#endif
#include "platform/ServerProcess.h"
#include "portal/Adapters.h"
#include "portal/LiveSource.h"
#include "portal/Source.h"
#include "settings/IniFile.h"

#include "Version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <memory>


namespace
{

int Usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s [--config FILE] [--port N] [--listen ADDRESS] [--demo] "
                 "[--sources FILE]\n",
                 self);
    return 2;
}

void Log(const QByteArray& line)
{
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

bool ParsePort(const QByteArray& value, int* port)
{
    bool ok = false;
    const int p = value.trimmed().toInt(&ok);
    if (!ok || p < 0 || p > 65535) return false;
    *port = p;
    return true;
}

// The relay's own config is read strictly, unlike the program's System.ini:
// a mistake there would otherwise serve on the wrong port or trust nobody
// without a word. Empty when the file is fine; else what is wrong, with its
// line. *text gets the file without a UTF-8 byte-order mark.
QByteArray ConfigError(const QString& file, QByteArray* text)
{
    const QFileInfo info(file);
    if (!info.isFile()) return "not a file";
    if (info.size() > 1024 * 1024) return "larger than 1 MB: not a config file";
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return "cannot be read: " + f.errorString().toUtf8();
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return "not a text file";
    }
    if (QString::fromUtf8(bytes).toUtf8() != bytes) return "not a text file (not UTF-8)";
    static const QList<QByteArray> kListen = {"address", "port", "trustedproxies",
                                              "trustedproxyuser"};
    static const QList<QByteArray> kSources = {"order",        "tencentquote",   "tencentdata",
                                               "tencentkline", "eastmoneyquote", "eastmoneydata",
                                               "sinaquote",    "sinadata"};
    static const QList<QByteArray> kKnown = {"tencent", "eastmoney", "sina", "demo"};
    QByteArray section;
    int n = 0;
    for (QByteArray line : bytes.split('\n')) {
        ++n;
        const QByteArray at = "line " + QByteArray::number(n) + ": ";
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']')) return at + "a section header without ']'";
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            if (section != "listen" && section != "sources")
                return at + "unknown section " + line + " (there are [Listen] and [Sources])";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) return at + "neither a section, a key=value line nor a comment";
        const QByteArray key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (section.isEmpty()) return at + "a key outside any section: " + key;
        const QList<QByteArray>& keys = section == "listen" ? kListen : kSources;
        if (!keys.contains(key.toLower()))
            return at + "unknown key " + key + " in [" +
                   (section == "listen" ? "Listen" : "Sources") + "]";
        if (key.toLower() == "order") {
            bool any = false;
            for (const QByteArray& name : value.split(',')) {
                const QByteArray one = name.trimmed().toLower();
                if (one.isEmpty()) continue;
                if (!kKnown.contains(one))
                    return at + "unknown source " + one + " (tencent, eastmoney, sina or demo)";
                any = true;
            }
            if (!any) return at + "Order names no source";
        } else if (section == "sources") {
            for (const QByteArray& address : value.split(',')) {
                const QByteArray a = address.trimmed();
                if (!a.isEmpty() && !a.startsWith("http://") && !a.startsWith("https://"))
                    return at + "not an http:// or https:// address: " + a;
            }
        }
    }
    *text = bytes;
    return QByteArray();
}

// What /healthz says: the version, the uptime, each source address's state,
// the cache. 503 when every address rests. Nothing about any client.
std::pair<int, QByteArray> HealthOf(const QElapsedTimer& up, const Portal::LiveSource* live,
                                    const Portal::Service& service)
{
    QJsonObject o;
    o.insert(QStringLiteral("version"), QStringLiteral(PENWICKET_VERSION));
    o.insert(QStringLiteral("uptime"), static_cast<double>(up.elapsed() / 1000));
    o.insert(QStringLiteral("source"), live ? QStringLiteral("live") : QStringLiteral("demo"));
    QJsonArray hosts;
    bool allResting = live != nullptr;
    if (live) {
        const auto health = live->Health();
        const qint64 now = live->Now();
        for (const QByteArray& address : live->Addresses()) {
            const auto h = health.value(address);
            const bool resting = h.restUntil > now;
            QJsonObject e;
            e.insert(QStringLiteral("address"), QString::fromLatin1(address));
            e.insert(QStringLiteral("state"),
                     resting ? QStringLiteral("resting") : QStringLiteral("ok"));
            e.insert(QStringLiteral("failures"), h.failures);
            if (resting) {
                e.insert(QStringLiteral("restingUntil"), QDateTime::currentDateTimeUtc()
                                                             .addMSecs(h.restUntil - now)
                                                             .toString(Qt::ISODate));
                e.insert(QStringLiteral("restingSeconds"),
                         static_cast<double>((h.restUntil - now + 999) / 1000));
            }
            if (!h.lastError.isEmpty()) e.insert(QStringLiteral("lastError"), h.lastError);
            hosts.append(e);
            allResting = allResting && resting;
        }
        allResting = allResting && !hosts.isEmpty();
    }
    o.insert(QStringLiteral("hosts"), hosts);
    QJsonObject cache;
    cache.insert(QStringLiteral("answers"), live ? live->CacheSize() : 0);
    cache.insert(QStringLiteral("charts"), service.DrawnCount());
    o.insert(QStringLiteral("cache"), cache);
    o.insert(QStringLiteral("status"),
             allResting ? QStringLiteral("every source address rests") : QStringLiteral("ok"));
    return {allResting ? 503 : 200, QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'};
}
} // namespace

// A user name or number as a uid; -1 when there is none (or, off Linux,
// no way to tell whose a connection is).
long ProxyUid(const QByteArray& name)
{
#ifdef Q_OS_LINUX
    bool number = false;
    const long uid = name.toLong(&number);
    if (number) return uid >= 0 ? uid : -1;
    const passwd* pw = getpwnam(name.constData());
    return pw ? static_cast<long>(pw->pw_uid) : -1;
#else
    Q_UNUSED(name);
    return -1;
#endif
}

int main(int argc, char** argv)
{
    // The C library looks at /etc/localtime again at every local time it
    // makes unless TZ says where the zone is: said once here, for every
    // request's date.
    ServerProcess::FixLocalZone();
    // Charts are drawn with text: a GUI application, with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own event loop rather than glib's: with thousands of connections
    // glib's bookkeeping of every socket's source costs more than poll()
    // (measured with tools/bench/vsnginx.sh at 2,000 connections).
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
#ifdef Q_OS_WIN
    // Qt's offscreen platform on Windows reads fonts from QT_QPA_FONTDIR or
    // from beside its own libraries, never the system's: without this every
    // label of a chart, digits too, is drawn as empty boxes.
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) {
        const QString windows = qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows"));
        qputenv("QT_QPA_FONTDIR", QString(windows + QStringLiteral("\\Fonts")).toLocal8Bit());
    }
#endif
    QGuiApplication app(argc, argv);
    int port = 8631;
    QByteArray listen = "127.0.0.1";
    QString trusted;
    long proxyUser = -1; // [Listen] TrustedProxyUser
    bool demo = false;
    bool portGiven = false, listenGiven = false;
    QString sourcesFile, configFile;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" || arg == "--listen" || arg == "--host" || arg == "--sources" ||
            arg == "--config") {
            if (!hasValue) {
                std::fprintf(stderr, "%s: %s needs a value\n", argv[0], argv[i]);
                return 2;
            }
            const QByteArray value = argv[++i];
            if (arg == "--port") {
                if (!ParsePort(value, &port)) {
                    std::fprintf(stderr, "%s: --port: not a port number: %s\n", argv[0],
                                 value.constData());
                    return 2;
                }
                portGiven = true;
            } else if (arg == "--sources") {
                sourcesFile = QString::fromLocal8Bit(value);
            } else if (arg == "--config") {
                configFile = QString::fromLocal8Bit(value);
            } else {
                listen = value;
                listenGiven = true;
            }
        } else if (arg == "--demo") {
            demo = true;
        } else if (arg == "--version") {
            std::printf("penwicket-portal %s\n", PENWICKET_VERSION);
            return 0;
        } else {
            return Usage(argv[0]);
        }
    }
    Portal::SourceSettings settings;
    for (const QString& file : {configFile, sourcesFile}) {
        if (file.isEmpty()) continue;
        if (!QFile::exists(file)) {
            std::fprintf(stderr, "%s: %s: no such file: %s\n", argv[0],
                         file == configFile ? "--config" : "--sources", qPrintable(file));
            return 2;
        }
        QByteArray text;
        if (file == configFile) {
            const QByteArray error = ConfigError(file, &text);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "%s: --config %s: %s\n", argv[0], qPrintable(file),
                             error.constData());
                return 2;
            }
        } else {
            text = IniFile::ReadHead(file);
        }
        const IniFile::Index ini(text);
        settings = Portal::ReadSources(ini);
        if (file != configFile) continue;
        // [Listen]: the command line wins over the file.
        if (const auto v = ini.Find("Listen", "Address");
            v && !v->trimmed().isEmpty() && !listenGiven)
            listen = v->trimmed();
        if (const auto v = ini.Find("Listen", "Port"); v && !portGiven && !ParsePort(*v, &port)) {
            std::fprintf(stderr, "%s: [Listen] Port: not a port number: %s\n", argv[0],
                         v->constData());
            return 2;
        }
        if (const auto v = ini.Find("Listen", "TrustedProxies")) trusted = QString::fromLatin1(*v);
        if (const auto v = ini.Find("Listen", "TrustedProxyUser"); v && !v->trimmed().isEmpty()) {
            proxyUser = ProxyUid(v->trimmed());
            if (proxyUser < 0) {
                std::fprintf(stderr,
                             "%s: [Listen] TrustedProxyUser: %s\n", argv[0],
#ifdef Q_OS_LINUX
                             qPrintable("no such user: " + QString::fromLatin1(v->trimmed()))
#else
                             "only Linux tells whose a connection is"
#endif
                );
                return 2;
            }
        }
    }
    const QHostAddress address = listen == "localhost" ? QHostAddress(QHostAddress::LocalHost)
                                                       : QHostAddress(QString::fromLatin1(listen));
    if (address.isNull()) {
        std::fprintf(stderr, "%s: --listen: not an IP address: %s\n", argv[0], listen.constData());
        return 2;
    }
    demo = demo || settings.Demo();
    // Idle connections cost a descriptor each: allow as many as we may.
    const qint64 descriptors = ServerProcess::RaiseDescriptorLimit();
    QElapsedTimer up;
    up.start();
    std::unique_ptr<Portal::Source> source;
    Portal::LiveSource* live = nullptr;
    if (demo) {
        source = std::make_unique<Portal::DemoSource>();
    } else {
        auto l = std::make_unique<Portal::LiveSource>(settings);
        live = l.get();
        live->SetStateLog(Log);
        source = std::move(l);
    }
    Portal::Service service(*source);
    Portal::Relay::Limits limits;
    // Descriptors kept back from clients for the upstream sockets: a few
    // for each configured address (a request, its hedge, the three
    // endpoints), and the process's own.
    const int reserve = 32 + 4 * static_cast<int>(live ? live->Addresses().size() : 0);
    if (descriptors > 0)
        limits.maxConnections =
            std::max<int>(16, static_cast<int>(std::min<qint64>(descriptors, 1 << 20)) - reserve);
    Portal::Relay relay(service, limits);
    relay.SetLog(Log);
    relay.SetHealth([&] { return HealthOf(up, live, service); });
    relay.SetTrustedProxyUser(proxyUser);
    if (!relay.SetTrustedProxies(trusted)) {
        std::fprintf(stderr, "%s: [Listen] TrustedProxies: not addresses: %s\n", argv[0],
                     qPrintable(trusted));
        return 2;
    }
    Log("penwicket-portal " PENWICKET_VERSION " starting: " +
        QByteArray(demo ? "demo quotes" : "live sources") +
        (configFile.isEmpty() ? QByteArray() : ", config " + configFile.toLocal8Bit()) +
        (trusted.trimmed().isEmpty() ? QByteArray()
                                     : ", trusting X-Forwarded-For from " + trusted.toLatin1()) +
        (proxyUser < 0 ? QByteArray()
                       : ", and on this machine from user " + QByteArray::number(proxyUser)));
    if (!relay.Listen(address, static_cast<quint16>(port))) {
        std::fprintf(stderr, "%s: cannot listen on %s:%d\n", argv[0], listen.constData(), port);
        return 1;
    }
    Log("listening on http://" + listen + ':' + QByteArray::number(relay.Port()) + '/');
    std::printf("quote portal (%s) on http://%s:%d/ (try /sh601939.html?StockCode=601939)\n",
                demo ? "demo" : "live sources", listen.constData(), relay.Port());
    std::fflush(stdout);
    if (!ServerProcess::QuitOnStopRequests()) return 1;
    const int rc = QCoreApplication::exec();
    Log("stopping");
    return rc;
}
