/*
 * Kills a child process that rewrites one file in an endless loop, then reads the file back to see
 * that it holds one complete version. INI_WRITER, a string literal the build must supply, names
 * that child. The child's value is one letter repeated, so a blend of two writes shows as a wrong
 * length or count. A last test lets two children finish and checks that neither erased the other's
 * key.
 */
#include "settings/IniFile.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TstKillWrite : public QObject
{
    Q_OBJECT

private slots:
    // kill -9 in the middle of writes: the file is always whole, one of the
    // versions written, with the other lines untouched.
    void killDuringWriteLeavesWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("System.ini");
        const QByteArray keep = "; keep me\r\n[Size]\r\nScale=1.5\r\n";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(keep);
        }
        for (int round = 0; round < 20; ++round) {
            QProcess p;
            p.start(QStringLiteral(INI_WRITER), {path, "CodeList", "200000"});
            QVERIFY(p.waitForStarted());
            // Waits 20 to 79 ms, so the kills land at different points of the write loop.
            QTest::qWait(20 + QRandomGenerator::global()->bounded(60));
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            p.waitForFinished();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray c = f.readAll();
            QVERIFY2(c.startsWith(keep), "other lines changed");
            const auto v = IniFile::Find(c, "Stock", "CodeList");
            // Only possible until a first write has landed, since the file is kept from round to
            // round.
            if (!v) continue; // killed before its first write
            QCOMPARE(v->size(), 200000);
            QCOMPARE(v->count(v->at(0)), 200000);
        }
    }

    // The same for the default text and saved files.
    void killDuringTextWriteLeavesWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Temp.txt");
        for (int round = 0; round < 20; ++round) {
            QProcess p;
            p.start(QStringLiteral(INI_WRITER), {path, "--text", "300000"});
            QVERIFY(p.waitForStarted());
            QTest::qWait(20 + QRandomGenerator::global()->bounded(60));
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            p.waitForFinished();
            QFile f(path);
            // Nothing creates Temp.txt beforehand, so a kill before the first write leaves no
            // file.
            if (!f.exists()) continue;
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray c = f.readAll();
            QCOMPARE(c.size(), 300000);
            QCOMPARE(c.count(c.at(0)), 300000);
        }
    }

    // Two copies writing different keys of one file: both keys survive.
    void twoWritersKeepBothKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("System.ini");
        QProcess a, b;
        // The fourth argument makes each child stop by itself after 200 writes, which may overlap
        // the other's.
        a.start(QStringLiteral(INI_WRITER), {path, "KeyA", "10", "200"});
        b.start(QStringLiteral(INI_WRITER), {path, "KeyB", "10", "200"});
        QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
        QCOMPARE(IniFile::ReadString(path, "Stock", "KeyA", "").size(), 10);
        QCOMPARE(IniFile::ReadString(path, "Stock", "KeyB", "").size(), 10);
    }
};

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstKillWrite)
#include "tst_killwrite.moc"
