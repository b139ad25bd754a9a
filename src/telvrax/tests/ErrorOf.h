#pragma once

#include <QString>

#include <functional>

// The table number (TelvraxErrors, without the custom base) of the
// KestalError call raises, -1 when it raises none. description, when given,
// receives the error's text.
int errorOf(const std::function<void()> &call, QString *description = nullptr);
