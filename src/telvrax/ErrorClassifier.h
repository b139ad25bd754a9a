#pragma once

#include <QtGlobal>

// Tells a send failure that concerns the message (the connection is fine)
// from a modem failure (the caller should restart the connection).
class ErrorClassifier
{
public:
    static bool IsMessageError(qint32 number);
};
