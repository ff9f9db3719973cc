// penwicket-portal [--port N] [--listen ADDRESS] [--demo] [--sources FILE]
// Serves quote pages and charts of the portal's form over HTTP: from the
// public sources (the [Sources] section of FILE, else their defaults), or
// made-up ones with --demo. One machine can serve every copy on a network.
#include "Relay.h"
#include "portal/Adapters.h"
#include "portal/LiveSource.h"
#include "portal/Source.h"
#include "settings/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace
{
int g_signalPipe[2] = {-1, -1};
void OnSignal(int)
{
    const char c = 1;
    (void)!write(g_signalPipe[1], &c, 1);
}

int Usage(const char* self)
{
    std::fprintf(stderr, "usage: %s [--port N] [--listen ADDRESS] [--demo] [--sources FILE]\n",
                 self);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    // Charts are drawn with text: a GUI application, with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int port = 8631;
    QByteArray listen = "127.0.0.1";
    bool demo = false;
    QString sourcesFile;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" || arg == "--listen" || arg == "--host" || arg == "--sources") {
            if (!hasValue) {
                std::fprintf(stderr, "%s: %s needs a value\n", argv[0], argv[i]);
                return 2;
            }
            const QByteArray value = argv[++i];
            if (arg == "--port") {
                bool ok = false;
                port = value.toInt(&ok);
                if (!ok || port < 0 || port > 65535) {
                    std::fprintf(stderr, "%s: --port: not a port number: %s\n", argv[0],
                                 value.constData());
                    return 2;
                }
            } else if (arg == "--sources") {
                sourcesFile = QString::fromLocal8Bit(value);
            } else {
                listen = value;
            }
        } else if (arg == "--demo") {
            demo = true;
        } else {
            return Usage(argv[0]);
        }
    }
    const QHostAddress address = listen == "localhost" ? QHostAddress(QHostAddress::LocalHost)
                                                       : QHostAddress(QString::fromLatin1(listen));
    if (address.isNull()) {
        std::fprintf(stderr, "%s: --listen: not an IP address: %s\n", argv[0], listen.constData());
        return 2;
    }
    Portal::SourceSettings settings;
    if (!sourcesFile.isEmpty()) {
        if (!QFile::exists(sourcesFile)) {
            std::fprintf(stderr, "%s: --sources: no such file: %s\n", argv[0],
                         qPrintable(sourcesFile));
            return 2;
        }
        settings = Portal::ReadSources(IniFile::Index(IniFile::ReadHead(sourcesFile)));
    }
    demo = demo || settings.Demo();
    // Idle connections cost a descriptor each: allow as many as we may.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::unique_ptr<Portal::Source> source;
    if (demo)
        source = std::make_unique<Portal::DemoSource>();
    else
        source = std::make_unique<Portal::LiveSource>(settings);
    Portal::Service service(*source);
    Portal::Relay::Limits limits;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        limits.maxConnections =
            std::max<int>(16, static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 64);
    Portal::Relay relay(service, limits);
    if (!relay.Listen(address, static_cast<quint16>(port))) {
        std::fprintf(stderr, "%s: cannot listen on %s:%d\n", argv[0], listen.constData(), port);
        return 1;
    }
    std::printf("quote portal (%s) on http://%s:%d/ (try /sh601939.html?StockCode=601939)\n",
                demo ? "demo" : "live sources", listen.constData(), relay.Port());
    std::fflush(stdout);
    // Signals end the event loop through a pipe, the only safe way out of a handler.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return 1;
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    return QCoreApplication::exec();
}
