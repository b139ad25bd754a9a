/*
 * Maps a delivery status code to a fixed, untranslated word; a code without a case gives a null
 * QString, so isEmpty() holds.
 */
#include "StatusText.h"

QString StatusText(qint32 status)
{
    switch (status) {
    case 0:
        return QStringLiteral("OK");
    case 1:
        return QStringLiteral("WAIT");
    case 2:
        return QStringLiteral("EXPIRED");
    case 3:
        return QStringLiteral("CANCELLED");
    case 4:
        return QStringLiteral("REJECTED");
    case 9:
        return QStringLiteral("UNKNOWN");
    default:
        return QString();
    }
}
