// The other end of a control socket, run as another user by the X11 tests.
//   socket_peer listen PATH   listens on PATH for 8 s, answers "ok" to each
//                             line and prints "heard <line>" for it
//   socket_peer send PATH W   says W on PATH and prints the answer's first line
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 3 && a[1] == QLatin1String("listen")) {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::WorldAccessOption);
        QLocalServer::removeServer(a[2]);
        if (!server.listen(a[2])) return 2;
        std::printf("listening\n");
        std::fflush(stdout);
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* s = server.nextPendingConnection())
                QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                    while (s->canReadLine()) {
                        std::printf("heard %s", s->readLine().constData());
                        std::fflush(stdout);
                        s->write("ok\n");
                        s->flush();
                    }
                });
        });
        QTimer::singleShot(8000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (a.size() == 4 && a[1] == QLatin1String("send")) {
        QLocalSocket s;
        s.connectToServer(a[2]);
        if (!s.waitForConnected(10000)) { // ceilings for a loaded machine
            std::printf("no connection\n");
            return 1;
        }
        s.write(a[3].toUtf8() + '\n');
        s.waitForBytesWritten(10000);
        // The answer may have come already, while the command was written
        // (the copy answers a stranger at once): read first, then wait.
        QByteArray reply = s.readAll();
        while (!reply.contains('\n') && s.waitForReadyRead(20000))
            reply += s.readAll();
        reply += s.readAll();
        std::printf("%s",
                    reply.isEmpty() ? "closed\n" : reply.left(reply.indexOf('\n') + 1).constData());
        return 0;
    }
    return 2;
}
