// The text-file reader: any bytes decode, and what was read is written back
// and read again unchanged, byte for byte.
#include "editor/TextFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TextFile::Loaded l = TextFile::Decode(bytes);
    const QByteArray out = TextFile::Encode(l.text, l.encoding);
    const TextFile::Loaded again = TextFile::Decode(out);
    // Whatever the encoding, the text and every byte of it come back: only
    // line ends change, to CR LF.
    if (again.encoding != l.encoding || again.text != l.text) std::abort();
    if (TextFile::Encode(again.text, again.encoding) != out) std::abort();
    // Our own default text reads back in the code page it was written in.
    const QByteArray own = TextFile::Encode(l.text, TextFile::Encoding::CodePage);
    if (TextFile::DecodeOwn(own).text != l.text && l.encoding == TextFile::Encoding::CodePage)
        std::abort();
    return 0;
}
