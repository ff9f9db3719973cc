// penwicket-portal [--port N] [--listen ADDR] [--demo] [--sources FILE]
// Serves quote pages and charts of the portal's form over HTTP: from the
// public sources (the [Sources] section of FILE, else their defaults), or
// made-up ones with --demo. One machine can serve every copy on a network.
#include "Portal.h"
#include "portal/Adapters.h"
#include "portal/LiveSource.h"
#include "settings/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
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
    QCoreApplication app(argc, argv);
    int port = 8631;
    QByteArray listen = "127.0.0.1";
    bool demo = false;
    QString sourcesFile;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if ((std::strcmp(argv[i], "--listen") == 0 || std::strcmp(argv[i], "--host") == 0) &&
                 i + 1 < argc)
            listen = argv[++i];
        else if (std::strcmp(argv[i], "--demo") == 0)
            demo = true;
        else if (std::strcmp(argv[i], "--sources") == 0 && i + 1 < argc)
            sourcesFile = QString::fromLocal8Bit(argv[++i]);
        else
            return Usage(argv[0]);
    }
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "bad port %d\n", port);
        return 2;
    }
    Portal::SourceSettings settings;
    if (!sourcesFile.isEmpty()) {
        if (!QFile::exists(sourcesFile)) {
            std::fprintf(stderr, "no such file: %s\n", qPrintable(sourcesFile));
            return 2;
        }
        settings = Portal::ReadSources(IniFile::Index(IniFile::ReadHead(sourcesFile)));
    }
    demo = demo || settings.Demo();
    std::unique_ptr<Portal::LiveSource> live;
    std::unique_ptr<Portal::Service> service;
    Portal::Server server;
    if (!demo) {
        live = std::make_unique<Portal::LiveSource>(settings);
        service = std::make_unique<Portal::Service>(*live);
        server.SetService(service.get());
    }
    if (!server.Start(listen, port)) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", listen.constData(), port);
        return 1;
    }
    std::printf("quote portal (%s) on http://%s:%d/ (try /sh601939.html?StockCode=601939)\n",
                demo ? "demo" : "live sources", listen.constData(), server.Port());
    std::fflush(stdout);
    // Signals end the event loop through a pipe, the only safe way out of a handler.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return 1;
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const int rc = QCoreApplication::exec();
    server.Stop();
    return rc;
}
