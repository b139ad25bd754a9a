#include "ErrorClassifier.h"

#include "TelvraxErrors.h"

bool ErrorClassifier::IsMessageError(qint32 number)
{
    // Anything not known to concern the message counts as a modem failure,
    // so the caller's restart covers the unknown cases.
    const int n = TelvraxErrors::offsetOf(number);
    return n >= 0 && TelvraxErrors::isKnown(n) &&
           TelvraxErrors::category(n) == TelvraxErrors::Category::Message;
}
