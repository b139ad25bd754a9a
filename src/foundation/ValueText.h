#pragma once

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>

#include <concepts>
#include <type_traits>

// The text form of a value passed to GetResString, FillPlaceholders or
// Log::PrintLog ("any printable kind"). Numbers are written in plain decimal
// (no group separators), booleans as "True"/"False", characters as
// characters, dates and times in the system locale's short form, QVariant
// through the same rules.
QString ValueToText(const QVariant &value);
QString ValueToText(const QDateTime &value);
QString ValueToText(const QDate &value);
QString ValueToText(const QTime &value);
QString ValueToText(double value);
QString ValueToText(bool value);

inline QString ValueToText(const QString &value)
{
    return value;
}
inline QString ValueToText(QStringView value)
{
    return value.toString();
}
inline QString ValueToText(QLatin1String value)
{
    return QString(value);
}
inline QString ValueToText(const char *value)
{
    return QString::fromUtf8(value);
}
inline QString ValueToText(char *value)
{
    return QString::fromUtf8(value);
}
inline QString ValueToText(const QByteArray &value)
{
    return QString::fromUtf8(value);
}
inline QString ValueToText(QChar value)
{
    return QString(value);
}
inline QString ValueToText(char value)
{
    return QString(QChar::fromLatin1(value));
}
inline QString ValueToText(char16_t value)
{
    return QString(QChar(value));
}
inline QString ValueToText(char32_t value)
{
    return QString::fromUcs4(&value, 1);
}
inline QString ValueToText(float value)
{
    return ValueToText(double(value));
}

template <typename T>
concept ValueTextNumber =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
    !std::same_as<T, char32_t> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t>;

template <typename T>
concept ValueTextEnum = std::is_enum_v<T>;

template <ValueTextNumber T> QString ValueToText(T value)
{
    return QString::number(value);
}

template <ValueTextEnum T> QString ValueToText(T value)
{
    return QString::number(static_cast<std::underlying_type_t<T>>(value));
}

// Any other pointer would silently print as a boolean.
template <typename T> QString ValueToText(T *) = delete;
