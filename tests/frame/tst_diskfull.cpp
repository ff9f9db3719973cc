// Every writer of the program against a full disk: a child process runs it
// under a file size limit (RLIMIT_FSIZE, no root needed). The old file must
// stay whole, no scrap may be left beside it, and the failure must be shown,
// never a success.
#include "Files.h"
#include "PortalFixture.h"

#include <QDir>
#include <QProcess>

namespace
{
QStringList Names(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

class TstDiskFull : public QObject
{
    Q_OBJECT

private slots:
    void writers_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("file");     // the file the writer replaces
        QTest::addColumn<int>("oldSize");      // its size before, about
        QTest::addColumn<qint64>("limit");     // the largest file the child may write
        QTest::addColumn<QString>("expected"); // the start of the one message
        QTest::newRow("System.ini, small")
            << "settings"
            << "System.ini" << 2000 << qint64(1024) << "无法保存设置文件";
        QTest::newRow("System.ini, 6 MB (past the read cap)")
            << "settings"
            << "System.ini" << 6 * 1024 * 1024 << qint64(5 * 1024 * 1024) << "无法保存设置文件";
        QTest::newRow("Temp.txt (保存默认文本)")
            << "default-text"
            << "Temp.txt" << 40 << qint64(4096) << "无法保存文件";
        QTest::newRow("a saved file (保存)") << "save-as"
                                             << "saved.txt" << 40 << qint64(4096) << "无法保存文件";
        QTest::newRow("temp.tab (chart download)")
            << "chart"
            << "temp.tab" << 0 << qint64(4096) << "下载实时图片失败!";
    }
    void writers()
    {
        QFETCH(QString, writer);
        QFETCH(QString, file);
        QFETCH(int, oldSize);
        QFETCH(qint64, limit);
        QFETCH(QString, expected);
        PortalFixture fx;
        const QString path = fx.dir.filePath(file);
        if (file == QLatin1String("System.ini")) {
            QByteArray ini = ReadAll(path);
            ini += "[Stock]\r\nCodeList=601939 | 建设银行#600000 | 浦发银行\r\n[Notes]\r\n";
            while (ini.size() < oldSize)
                ini += "; a note kept in the settings file by hand ..................\r\n";
            WriteFile(path, ini);
        } else if (oldSize > 0) {
            WriteFile(path, QByteArray("the old text, which must survive\r\n").left(oldSize));
        }
        const QByteArray before = ReadAll(path);
        const QByteArray iniBefore = ReadAll(fx.Path("System.ini"));
        const QStringList namesBefore = Names(fx.dir.path());

        QProcess child;
        child.start(QStringLiteral(DISK_CHILD), {writer, fx.dir.path(), QString::number(limit)});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList shown =
            QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

        QCOMPARE(shown.size(), 1);
        // The box names the file and says in Chinese only that the file
        // grew past what the disk (here, the limit) allows.
        if (expected.startsWith(QStringLiteral("无法")))
            QCOMPARE(shown[0], expected + QStringLiteral("“") + QDir::toNativeSeparators(path) +
                                   QStringLiteral("”：文件超过了允许的大小。"));
        else
            QCOMPARE(shown[0], expected);
        QCOMPARE(ReadAll(path), oldSize > 0 ? before : QByteArray("<missing>"));
        QCOMPARE(ReadAll(fx.Path("System.ini")), iniBefore);
        QCOMPARE(Names(fx.dir.path()), namesBefore);
    }
};

QTEST_MAIN(TstDiskFull)
#include "tst_diskfull.moc"
