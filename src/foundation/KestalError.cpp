/*
 * Carries an error record through a C++ throw and turns a caught exception back into such a
 * record.
 */
#include "KestalError.h"

#include <utility>

KestalError::KestalError(ErrorRecord record) : m_record(std::move(record))
{}

KestalError::KestalError(qint32 number, const QString &source, const QString &description)
    : m_record{number, source, description, {}, 0}
{}

const char *KestalError::what() const noexcept
{
    // The bytes are kept in a member because the returned pointer must stay valid after this call;
    // the next what() replaces them.
    m_what = m_record.description.toUtf8();
    return m_what.constData();
}

ErrorRecord recordOf(const std::exception &error)
{
    if (const auto *kestal = dynamic_cast<const KestalError *>(&error))
        return kestal->record();
    return {51, QString(), QString::fromLocal8Bit(error.what()), QString(), 0};
}

void raiseError(qint32 number, const QString &source, const QString &description)
{
    throw KestalError(number, source, description);
}
