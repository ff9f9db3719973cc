// A build for a system we have no hot keys for.
#include "platform/HotKeys.h"

std::unique_ptr<HotKeys> HotKeys::Create(QWidget*, Handler)
{
    return std::make_unique<NoHotKeys>();
}
