/*
 * Gives dates, numbers, booleans and variants their text form. The variant overload hands the
 * types it knows to the typed overloads, so a date or a double reads the same inside a QVariant as
 * outside.
 */
#include "ValueText.h"

#include <QLocale>
#include <QMetaType>

QString ValueToText(const QDateTime &value)
{
    return QLocale::system().toString(value, QLocale::ShortFormat);
}

QString ValueToText(const QDate &value)
{
    return QLocale::system().toString(value, QLocale::ShortFormat);
}

QString ValueToText(const QTime &value)
{
    return QLocale::system().toString(value, QLocale::LongFormat);
}

QString ValueToText(double value)
{
    // 15 significant digits, as the classic text form of a double; never
    // group separators, which would make numbers in log lines ambiguous.
    return QString::number(value, 'g', 15);
}

QString ValueToText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString ValueToText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return ValueToText(value.toDateTime());
    case QMetaType::QDate:
        return ValueToText(value.toDate());
    case QMetaType::QTime:
        return ValueToText(value.toTime());
    // A float is widened first, so its own rounding shows: 0.1f gives 0.100000001490116, while the
    // double 0.1 gives 0.1.
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueToText(value.toDouble());
    case QMetaType::Bool:
        return ValueToText(value.toBool());
    default:
        return value.toString();
    }
}
