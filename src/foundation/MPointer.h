#pragma once

#include <functional>

// Mouse pointer codes (the classic MousePointer numbers).
namespace MousePointer {
enum Code : int {
    Default = 0,
    Arrow = 1,
    Cross = 2,
    IBeam = 3,
    SizeAll = 5,
    SizeNESW = 6,
    SizeNS = 7,
    SizeNWSE = 8,
    SizeWE = 9,
    UpArrow = 10,
    Hourglass = 11,
    NoDrop = 12,
    ArrowHourglass = 13,
    ArrowQuestion = 14,
    SizeAllArrows = 15,
};
}

// The busy pointer needs the GUI, which the foundation must not link: the
// widget layer installs these hooks at start. Until then (and in QtCore-only
// programs) the foundation only keeps the code itself, so nothing is shown.
struct MousePointerHooks
{
    std::function<int()> current;        // code of the pointer shown now
    std::function<void(int code)> apply; // show the pointer with this code (Default: normal pointer)
};
void InstallMousePointerHooks(MousePointerHooks hooks);
// The current code, through the hook when one is installed.
int CurrentMousePointer();
void SetMousePointer(int code);

// Scope object: shows the hourglass while a procedure runs and puts back the
// pointer that was active when it was created, also when the procedure is
// left through an exception. Nested scopes restore in reverse order.
class MPointer
{
public:
    MPointer();
    ~MPointer();
    MPointer(const MPointer &) = delete;
    MPointer &operator=(const MPointer &) = delete;

    // Switches to another pointer for the rest of the scope.
    void SetPointer(int code);

private:
    int m_previous;
};
