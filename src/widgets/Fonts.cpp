#include "widgets/Fonts.h"

#include <QStringList>

namespace Fonts
{
QFont Window(int pixelSize)
{
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixelSize);
    return f;
}

QFont Text(int pixelSize)
{
    QFont f;
    // Fixedsys is a Windows face; the fallback is fixed-width with Chinese glyphs.
    f.setFamilies({QStringLiteral("Fixedsys"), QStringLiteral("WenQuanYi Micro Hei Mono"),
                   QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Monospace")});
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(pixelSize);
    return f;
}
} // namespace Fonts
