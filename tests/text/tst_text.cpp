/*
 * Checks the byte-string helpers of Text8, the all-or-nothing file writing of AtomicFile and the
 * GBK conversions of Codec. Slots with a _data partner are table driven: Qt Test fills the table
 * from the partner, then calls the slot once for each row, and QFETCH picks the row's columns by
 * name. The test class has no data members, so the slots can run alone or in another order. A core
 * application is enough for them; no display is needed.
 */
#include "text/AtomicFile.h"
#include "text/Codec.h"
#include "text/Error.h"
#include "text/Text8.h"

#include <QDir>
#include <QFile>

#include <QIODevice>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

class TstText : public QObject
{
    Q_OBJECT

private slots:
    void copyAndPos()
    {
        // Positions count from 1, and a start below 1 is moved up to 1 without shortening the
        // count: start -5 with count 2 still gives "ab". A count past the end is cut off, so start
        // 5 with count 10 gives "ef".
        QCOMPARE(Text8::Copy(QByteArray("abcdef"), 0, 3), QByteArray("abc"));
        QCOMPARE(Text8::Copy(QByteArray("abcdef"), -5, 2), QByteArray("ab"));
        QCOMPARE(Text8::Copy(QByteArray("abcdef"), 5, 10), QByteArray("ef"));
        QCOMPARE(Text8::Copy(QByteArray("abcdef"), 7, 1), QByteArray());
        QCOMPARE(Text8::Copy(QByteArray("abcdef"), 2, -1), QByteArray());
        // The needle comes first. The result counts from 1, so "cd" at offset 2 gives 3, which
        // leaves 0 free to mean not found.
        QCOMPARE(Text8::Pos(QByteArray("cd"), QByteArray("abcdef")), 3);
        QCOMPARE(Text8::Pos(QByteArray("x"), QByteArray("abcdef")), 0);
        // Control bytes such as \x01 are trimmed along with blanks; the blank inside the text
        // stays.
        QCOMPARE(Text8::Trim(QByteArray("\t\r\n 60 19 \x01")), QByteArray("60 19"));
    }

    void strToFloat_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << QByteArray("1.5") << true << 1.5;
        QTest::newRow("blanks") << QByteArray("  -0.01  ") << true << -0.01;
        QTest::newRow("plus") << QByteArray("+2") << true << 2.0;
        QTest::newRow("exponent") << QByteArray("1e3") << true << 1000.0;
        QTest::newRow("leading dot") << QByteArray(".5") << true << 0.5;
        QTest::newRow("negative zero") << QByteArray("-0.00") << true << -0.0;
        QTest::newRow("empty") << QByteArray("") << false << 0.0;
        QTest::newRow("hyphen") << QByteArray("-") << false << 0.0;
        QTest::newRow("two hyphens") << QByteArray("--") << false << 0.0;
        QTest::newRow("percent") << QByteArray("1.5%") << false << 0.0;
        QTest::newRow("comma") << QByteArray("1,5") << false << 0.0;
        QTest::newRow("two dots") << QByteArray("1.2.3") << false << 0.0;
        QTest::newRow("bare exponent") << QByteArray("1e") << false << 0.0;
        // Blanks around a number are accepted, but a tab is not, although Text8::Trim strips both.
        QTest::newRow("tab") << QByteArray("\t1") << false << 0.0;
    }
    void strToFloat()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto v = Text8::TryStrToFloat(text);
        QCOMPARE(v.has_value(), ok);
        // An empty optional must not be dereferenced, so the value column is only a filler in the
        // rows that fail.
        if (ok) QCOMPARE(*v, value);
    }

    void strToFloatErrorText()
    {
        try {
            Text8::StrToFloat("abc");
            // Reached only if StrToFloat returns; without it a missing exception would pass
            // unnoticed.
            QFAIL("no error");
        } catch (const EError& e) {
            QCOMPARE(e.Text(), QStringLiteral("'abc' is not a valid floating point value"));
        }
    }

    void strToInt_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("0") << QByteArray("0") << true << qint64(0);
        QTest::newRow("-1") << QByteArray("-1") << true << qint64(-1);
        QTest::newRow("0x0") << QByteArray("0x0") << true << qint64(0);
        // The prefix may be in either case: 1F is 1 x 16 + 15 = 31.
        QTest::newRow("0X1F") << QByteArray("0X1F") << true << qint64(31);
        QTest::newRow("$ff") << QByteArray("$ff") << true << qint64(255);
        QTest::newRow("yes") << QByteArray("yes") << false << qint64(0);
        QTest::newRow("empty") << QByteArray("") << false << qint64(0);
        // A prefix with no digits after it is an error, not zero.
        QTest::newRow("0x") << QByteArray("0x") << false << qint64(0);
        QTest::newRow("1.0") << QByteArray("1.0") << false << qint64(0);
    }
    void strToInt()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const auto v = Text8::TryStrToInt(text);
        QCOMPARE(v.has_value(), ok);
        if (ok) QCOMPARE(*v, value);
    }

    void floatToStr()
    {
        QCOMPARE(Text8::FloatToStr(static_cast<double>(0.5f)), QByteArray("0.5"));
        // Widening 0.1f to double exposes the float's rounding error, and 15 significant digits
        // are enough to show it. 0.5f is exact and stays short.
        QCOMPARE(Text8::FloatToStr(static_cast<double>(0.1f)), QByteArray("0.100000001490116"));
        QCOMPARE(Text8::FloatToStr(1.5e-5), QByteArray("1.5E-5"));
    }

    // A source whose read fails part-way, as a disk error would: the copy
    // fails, the commit fails, and the old file stays as it was.
    void atomicFileKeepsOldFileWhenReadFails()
    {
        class Failing : public QIODevice
        {
        public:
            Failing() { open(QIODevice::ReadOnly); }
            // A sequential device has no size to compare with, so the reader learns of the failure
            // from the read itself.
            bool isSequential() const override { return true; }
            bool atEnd() const override { return false; } // more was promised
            qint64 bytesAvailable() const override { return given_ ? 0 : 4096; }

        protected:
            qint64 readData(char* data, qint64 max) override
            {
                // The first call delivers up to 4096 bytes and later ones fail, so the error
                // strikes after good data has already flowed.
                if (given_) {
                    setErrorString(QStringLiteral("Input/output error"));
                    return -1;
                }
                given_ = true;
                const qint64 n = std::min<qint64>(max, 4096);
                std::memset(data, 'x', static_cast<size_t>(n));
                return n;
            }
            qint64 writeData(const char*, qint64) override { return -1; }

        private:
            bool given_ = false;
        };
        // Declared before the files inside it, so it is destroyed last, when they are closed.
        QTemporaryDir dir;
        const QString path = dir.filePath("System.ini");
        {
            // The inner block closes this file, and so flushes it, before AtomicFile starts on the
            // same path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Size]\r\nScale=1.0\r\n");
        }
        Failing source;
        AtomicFile out(path);
        QVERIFY(out.Write("[Size]\r\nScale=1.5\r\n"));
        QVERIFY(!out.CopyRest(source));
        // Commit has to remember the failed copy: the earlier Write succeeded, yet its Scale=1.5
        // must not reach the file.
        QVERIFY(!out.Commit());
        QVERIFY(!out.ErrorString().isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[Size]\r\nScale=1.0\r\n"));
        // A leftover working file with an ordinary name would appear here as a second entry, while
        // out is still alive.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"System.ini"});
    }

    void codecRoundTrip()
    {
        // The last character, U+20000, takes two UTF-16 units and has no two-byte GBK code, so the
        // round trip goes beyond the two-byte table.
        const QString s = QStringLiteral("建设银行 | 601939 €𠀀");
        const QByteArray gbk = Codec::ToGbk(s);
        QCOMPARE(Codec::FromGbk(gbk), s);
        // GBK characters keep their GBK bytes.
        QCOMPARE(Codec::ToGbk(QStringLiteral("银行")), QByteArray("\xD2\xF8\xD0\xD0"));
        QVERIFY(Codec::LooksLikeUtf8(QStringLiteral("中文").toUtf8()));
        // Plain ASCII is valid UTF-8 too, but it gives no evidence either way, so the answer is
        // false.
        QVERIFY(!Codec::LooksLikeUtf8("ascii only"));
        QVERIFY(!Codec::LooksLikeUtf8(gbk));
    }

    // Bytes that are no character of the code page survive a read and a
    // write; every other byte reads as the plain decoder reads it.
    void codecKeepsEveryByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("text") << QByteArray("\xBD\xA8\xC9\xE8 ok") << true;
        QTest::newRow("four-byte U+0080") << QByteArray("\x81\x30\x81\x30") << true;
        QTest::newRow("lone lead at the end") << QByteArray("ab\x81") << false;
        QTest::newRow("0x80 and 0xFF") << QByteArray("\x80x\xFF") << false;
        // A blank cannot be the second byte of a pair, so only 0x81 is invalid here; D6 D0 after
        // it is still a whole character.
        QTest::newRow("lead, then a blank") << QByteArray("\x81 \xD6\xD0") << false;
        QTest::newRow("unmapped four-byte") << QByteArray("\x84\x31\xA5\x30") << false;
        QTest::newRow("half a four-byte") << QByteArray("\x81\x30\x81") << false;
        // Read as GBK, ED B2 is a pair and 80 is left over, so the bytes are invalid yet must come
        // back unchanged.
        QTest::newRow("utf-8 of U+DC80 itself") << QByteArray("\xED\xB2\x80") << false;
    }
    void codecKeepsEveryByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const QString text = Codec::FromGbkKeeping(bytes);
        // This holds for valid and invalid rows alike, whereas the plain decoder is compared only
        // where nothing had to be escaped.
        QCOMPARE(Codec::ToGbkKeeping(text), bytes);
        QCOMPARE(Codec::IsValidGbk(bytes), valid);
        if (valid) QCOMPARE(text, Codec::FromGbk(bytes));
        // Typed text that meets an escape is written as it reads.
        QCOMPARE(Codec::ToGbkKeeping(text + QStringLiteral("中")), bytes + "\xD6\xD0");
    }
};

QTEST_GUILESS_MAIN(TstText)
#include "tst_text.moc"
