#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// Replaces the placeholders of a message text, upper/lower case not
// significant: "<Reference>"/"<NomeCognome>" by the reference value (left as
// typed when no value is given; an empty value still replaces them),
// "<Date>"/"<Data>" and "<Time>"/"<Ora>" by the short date and time of the
// system locale, "<Return>" and "<CR>" by a line feed, "<Euro>" by the euro
// sign. CR LF becomes LF first. Text inserted by one step is seen only by the
// later steps.
//
// The date and time texts are taken once when the expander is made, so a
// list of many texts costs one clock and locale lookup.
class MessageTextExpander
{
public:
    explicit MessageTextExpander(const QDateTime &now = QDateTime::currentDateTime());

    QString Expand(const QString &text, const std::optional<QString> &reference = std::nullopt) const;
    // The same without a copy of the text where none is needed (a loaded
    // list's fields are views into the line read).
    QString Expand(QStringView text, const std::optional<QStringView> &reference) const;

    // The most characters one placeholder can become with a reference of
    // referenceLength characters.
    qsizetype longestValue(qsizetype referenceLength) const;

private:
    std::optional<QStringView> valueFor(int step, const std::optional<QStringView> &reference) const;
    // The expansion when it can be done in one pass over text; nothing when
    // the steps must be taken one by one.
    std::optional<QString> expandInOnePass(QStringView text,
                                           const std::optional<QStringView> &reference) const;

    QString m_date;
    QString m_time;
    bool m_valuesHoldBracket; // the date or time text holds a "<"
};

// MessageTextExpander().Expand(text, reference).
QString ExpandMessageText(const QString &text, const std::optional<QString> &reference = std::nullopt);
