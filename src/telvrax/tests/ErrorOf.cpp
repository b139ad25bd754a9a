/*
 * Runs a call and turns the KestalError it throws into a table offset; other exceptions pass to
 * the caller.
 */
#include "ErrorOf.h"

#include "telvrax/TelvraxErrors.h"

#include "foundation/KestalError.h"

int errorOf(const std::function<void()> &call, QString *description)
{
    try {
        call();
    } catch (const KestalError &error) {
        if (description)
            *description = error.description();
        return TelvraxErrors::offsetOf(error.number());
    }
    return -1;
}
