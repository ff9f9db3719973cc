#pragma once
// Qt's own texts (dialogs, the text area's menu, message box buttons) in
// Simplified Chinese whatever the desktop's language: the notepad is Chinese.
namespace Translation
{
// Loads qtbase_zh_CN.qm from Qt's translations folder; false when it is not
// there, and then Qt speaks English, without a word from us.
bool InstallQtChinese();
} // namespace Translation
