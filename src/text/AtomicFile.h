#pragma once
// Replaces a file in one step: the new bytes go to a temporary file beside it
// that is renamed over the old one only when every byte was written. The file
// is opened unbuffered, so a write that fails (a full disk, a file size limit)
// fails where it happens and not in a last flush that commit() would ignore.
// Whatever goes wrong, the old file stays as it was.
#include <QByteArray>
#include <QSaveFile>
#include <QString>

class QIODevice;

class AtomicFile
{
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile(); // drops the temporary file unless Commit() succeeded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Each returns false once anything has failed; the first failure is kept.
    bool Write(const QByteArray& bytes);
    // Copies the source from its current position to its end.
    bool CopyRest(QIODevice& source);
    bool Commit();
    QString ErrorString() const { return error_; }
    // The system's error number of the first failure (ENOSPC ...), 0 if unknown.
    int ErrorNumber() const { return errno_; }

    // The whole file in one go; false with the reason in *error and the
    // error number in *number.
    static bool Replace(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                        int* number = nullptr);

private:
    bool Fail(const QString& why);

    QSaveFile file_;
    bool ok_ = true;
    bool committed_ = false;
    QString error_;
    int errno_ = 0;
};
