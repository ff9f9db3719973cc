#include "text/AtomicFile.h"

#include <QIODevice>

#include <cerrno>

AtomicFile::AtomicFile(const QString& path) : file_(path)
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) Fail(file_.errorString());
}

AtomicFile::~AtomicFile()
{
    if (!committed_ && file_.isOpen()) file_.cancelWriting();
}

bool AtomicFile::Fail(const QString& why)
{
    // The failed call's number, before anything else can change it; a full
    // disk Qt reports as a resource error even where the number is gone.
    const int number = errno;
    if (ok_) {
        error_ = why.isEmpty() ? QStringLiteral("write failed") : why;
        errno_ = number != 0 ? number : file_.error() == QFileDevice::ResourceError ? ENOSPC : 0;
    }
    ok_ = false;
    if (file_.isOpen()) {
        // Discarded at once: where the system cannot make an unnamed file
        // (Windows), the half-written one would otherwise stay beside the
        // real one until this object goes.
        file_.cancelWriting();
        file_.commit();
    }
    return false;
}

bool AtomicFile::Write(const QByteArray& bytes)
{
    if (!ok_) return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = file_.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) return Fail(file_.errorString());
        done += n;
    }
    return true;
}

bool AtomicFile::CopyRest(QIODevice& source)
{
    QByteArray chunk;
    while (ok_) {
        chunk = source.read(1 << 20);
        if (chunk.isEmpty()) {
            if (!source.atEnd()) return Fail(source.errorString());
            return true;
        }
        Write(chunk);
    }
    return false;
}

bool AtomicFile::Commit()
{
    if (!ok_) return false;
    // Unbuffered, so nothing is left to flush; check anyway, as commit() does not.
    if (!file_.flush() || file_.error() != QFileDevice::NoError) return Fail(file_.errorString());
    if (!file_.commit()) {
        const int number = errno;
        ok_ = false;
        error_ = file_.errorString();
        errno_ = number;
        return false;
    }
    committed_ = true;
    return true;
}

bool AtomicFile::Replace(const QString& path, const QByteArray& bytes, QString* error, int* number)
{
    AtomicFile f(path);
    f.Write(bytes);
    const bool ok = f.Commit();
    if (!ok && error) *error = f.ErrorString();
    if (!ok && number) *number = f.ErrorNumber();
    return ok;
}
