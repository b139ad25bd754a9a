#include "MPointer.h"

#include <utility>

namespace {
MousePointerHooks &hooks()
{
    static MousePointerHooks installed;
    return installed;
}

// What the pointer is while no hook reports it (before the widget layer
// starts, or in QtCore-only programs).
int &ownCode()
{
    static int code = MousePointer::Default;
    return code;
}
} // namespace

void InstallMousePointerHooks(MousePointerHooks newHooks)
{
    hooks() = std::move(newHooks);
}

int CurrentMousePointer()
{
    return hooks().current ? hooks().current() : ownCode();
}

void SetMousePointer(int code)
{
    ownCode() = code;
    if (hooks().apply)
        hooks().apply(code);
}

MPointer::MPointer() : m_previous(CurrentMousePointer())
{
    SetMousePointer(MousePointer::Hourglass);
}

MPointer::~MPointer()
{
    SetMousePointer(m_previous);
}

void MPointer::SetPointer(int code)
{
    SetMousePointer(code);
}
