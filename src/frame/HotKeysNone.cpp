// A session without an X server (the offscreen platform, say): no hot keys.
#include "HotKeys.h"

namespace
{
class NoHotKeys : public HotKeys
{
public:
    bool Register(int, Key) override { return false; }
    void Unregister(int) override {}
};
} // namespace

std::unique_ptr<HotKeys> CreateNoHotKeys()
{
    return std::make_unique<NoHotKeys>();
}

#ifndef PENWICKET_HOTKEYS_X11
#ifndef PENWICKET_HOTKEYS_WIN
std::unique_ptr<HotKeys> HotKeys::Create(QWidget*, Handler)
{
    return CreateNoHotKeys();
}
#endif
#endif
