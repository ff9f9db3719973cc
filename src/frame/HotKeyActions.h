#pragma once
// [HotKeys]: each action's key, its id, and its names.
#include "frame/Main.h"

#include <iterator>

struct HotKeyAction {
    int id;
    const char* key;      // in [HotKeys]
    Qt::Key deflt;        // without the key
    const char* portalId; // at the desktop portal
    const char* description;
    const char* caption; // in the keys dialog
};
inline constexpr HotKeyAction kHotKeyActions[] = {
    {AtomF1, "Hide", Qt::Key_F1, "hide", "Hide or show everything but the text", "全部隐藏/显示"},
    {AtomF2, "Picture", Qt::Key_F2, "picture", "Hide or show the chart", "隐藏/显示图片"},
    {AtomF3, "Quit", Qt::Key_F3, "quit", "Quit", "退出程序"},
    {AtomWatch, "Watch", Qt::Key_unknown, "watch", "Show or hide the watch list", "显示自选"},
};
static_assert(std::size(kHotKeyActions) == kHotKeyCount);
