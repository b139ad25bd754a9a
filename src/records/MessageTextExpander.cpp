#include "MessageTextExpander.h"

#include <QLocale>

MessageTextExpander::MessageTextExpander(const QDateTime &now)
    : m_date(QLocale::system().toString(now.date(), QLocale::ShortFormat)),
      m_time(QLocale::system().toString(now.time(), QLocale::ShortFormat))
{}

QString MessageTextExpander::Expand(const QString &text, const std::optional<QString> &reference) const
{
    QString result = text;
    if (result.contains(u'\r'))
        result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Every placeholder starts with "<": most texts have none.
    if (!result.contains(u'<'))
        return result;

    const auto step = [&result](const char16_t *placeholder, const QString &value) {
        const QString token = QString::fromUtf16(placeholder);
        if (result.contains(token, Qt::CaseInsensitive))
            result.replace(token, value, Qt::CaseInsensitive);
    };
    const QString lineFeed(u'\n');
    if (reference)
        step(u"<Reference>", *reference);
    step(u"<Date>", m_date);
    step(u"<Time>", m_time);
    step(u"<Return>", lineFeed);
    step(u"<CR>", lineFeed);
    step(u"<Euro>", QString(QChar(0x20AC)));
    if (reference)
        step(u"<NomeCognome>", *reference);
    step(u"<Data>", m_date);
    step(u"<Ora>", m_time);
    return result;
}

QString ExpandMessageText(const QString &text, const std::optional<QString> &reference)
{
    return MessageTextExpander().Expand(text, reference);
}
