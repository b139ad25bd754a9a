#include "KestalError.h"

#include <utility>

KestalError::KestalError(ErrorRecord record)
    : m_record(std::move(record))
{
}

KestalError::KestalError(qint32 number, const QString &source, const QString &description)
    : m_record{number, source, description, {}, 0}
{
}

const char *KestalError::what() const noexcept
{
    m_what = m_record.description.toUtf8();
    return m_what.constData();
}

void raiseError(qint32 number, const QString &source, const QString &description)
{
    throw KestalError(number, source, description);
}
