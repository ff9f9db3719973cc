// Runs one of the program's writers with a file size limit, as a full disk
// would stop it, and prints every message box it shows, one per line.
// usage: disk_child <settings|default-text|save-as|chart> <folder> <limit bytes>
#include "frame/Main.h"
#include "widgets/MessageSeam.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QToolButton>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Penwicket"));
    const QString writer = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    TFrm_Main w(dir);
    MessageSeam::SetHook([](const QString& text) {
        std::printf("%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    if (writer == QLatin1String("default-text") || writer == QLatin1String("save-as"))
        w.Memo1->setPlainText(QString(8000, u'x') + QStringLiteral("\n中文"));

    // A write past the limit then fails with EFBIG instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(QByteArray(argv[3]).toLongLong());
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;

    if (writer == QLatin1String("settings"))
        w.N50->trigger();
    else if (writer == QLatin1String("default-text"))
        w.N17->trigger();
    else if (writer == QLatin1String("save-as"))
        w.Guard([&] { w.SaveTextTo(QDir(dir).filePath(QStringLiteral("saved.txt"))); });
    else if (writer == QLatin1String("chart"))
        w.btn_Find->click();
    else
        return 2;
    return 0;
}
