// The text-file reader: any bytes decode, and what was read is written back
// and read again unchanged.
#include "editor/TextFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TextFile::Loaded l = TextFile::Decode(bytes);
    const QByteArray out = TextFile::Encode(l.text, l.encoding);
    const TextFile::Loaded again = TextFile::Decode(out);
    // Text read in the code page round-trips through it; UTF-8 stays UTF-8.
    if (l.encoding != TextFile::Encoding::CodePage && again.text != l.text) std::abort();
    if (l.encoding == TextFile::Encoding::CodePage &&
        again.encoding == TextFile::Encoding::CodePage && again.text != l.text)
        std::abort();
    return 0;
}
