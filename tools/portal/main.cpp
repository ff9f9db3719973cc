// penwicket-demo-portal [--port N] [--host H]: serves quote pages and charts
// on the loopback interface until it is stopped.
#include "Portal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}
} // namespace

int main(int argc, char** argv)
{
    int port = 8631;
    QByteArray host = "127.0.0.1";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--host") == 0 && i + 1 < argc) {
            host = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--host ADDRESS]\n", argv[0]);
            return 2;
        }
    }
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "bad port %d\n", port);
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    Portal::Server server;
    if (!server.Start(host, port)) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", host.constData(), port);
        return 1;
    }
    std::printf("quote portal on http://%s:%d/ (try /sh601939.html?StockCode=601939)\n",
                host.constData(), server.Port());
    std::fflush(stdout);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.Stop();
    return 0;
}
