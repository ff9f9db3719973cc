/*
 * Loads Qt's Chinese texts and hands them to the application, which must already exist because it
 * owns the translator.
 */
#include "widgets/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace Translation
{
bool InstallQtChinese()
{
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_zh_CN"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    return QCoreApplication::installTranslator(t);
}
} // namespace Translation
