/*
 * Inverts toUnicode by scanning High: 0x20AC sits at index 0, giving 0x80.
 */
#include "Cp1252.h"

int Cp1252::fromUnicode(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < int(High.size()); ++i) {
        if (High[size_t(i)] == c)
            return 0x80 + i;
    }
    return -1;
}
