#pragma once

#include "ErrorRecord.h"

#include <exception>
#include <QByteArray>

// The one exception type of the program: it carries an error record, and
// handlers at the user-action boundary catch it, amend it or report it.
class KestalError : public std::exception
{
public:
    explicit KestalError(ErrorRecord record);
    KestalError(qint32 number, const QString &source, const QString &description);

    const ErrorRecord &record() const { return m_record; }
    ErrorRecord &record() { return m_record; }
    qint32 number() const { return m_record.number; }
    QString description() const { return m_record.description; }
    const char *what() const noexcept override;

private:
    ErrorRecord m_record;
    mutable QByteArray m_what;
};

// The record of any caught exception: a KestalError's own, otherwise error 51
// with the exception's text.
ErrorRecord recordOf(const std::exception &error);

[[noreturn]] void raiseError(qint32 number, const QString &source, const QString &description);
