// Feeds stored inputs to a fuzz target, for builds without libFuzzer: the
// corpora run as ordinary tests. usage: replay <file or folder>...
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

// Hands each named file, and each file found under a named folder, to the linked target within
// this one process, so an abort in the target ends the whole replay there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
// Gives 1 for a file that can't be opened, which main adds up; the target's own result is ignored.
int Run(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = f.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                           static_cast<size_t>(bytes.size()));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    int inputs = 0, failures = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                failures += Run(it.next());
                ++inputs;
            }
        } else {
            // A path that doesn't exist also lands here and counts as a failure.
            failures += Run(arg);
            ++inputs;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    // An empty corpus folder fails too: 0 inputs exit with 1.
    return inputs == 0 || failures > 0 ? 1 : 0;
}
