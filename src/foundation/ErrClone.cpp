/*
 * Holds an error's fields between catching it and using it later; Clone turns the help context
 * into text and ToErr turns it back into a number, which ToString passes through as well.
 */
#include "ErrClone.h"

#include "CustomErr_static.h"
#include "KestalError.h"

void ErrClone::Clone(const ErrorRecord &error)
{
    m_number = error.number;
    m_source = error.source;
    m_description = error.description;
    m_helpFile = error.helpFile;
    m_helpContext = QString::number(error.helpContext);
}

void ErrClone::Clone(const ErrClone &other)
{
    *this = other;
}

ErrorRecord ErrClone::ToErr() const
{
    return ErrorRecord{m_number, m_source, m_description, m_helpFile, m_helpContext.trimmed().toInt()};
}

ErrClone ErrClone::GetInstance(qint32 number, const QString &source, const QString &description,
                               const QString &helpFile, qint32 helpContext)
{
    ErrClone copy;
    copy.Clone(ErrorRecord{number, source, description, helpFile, helpContext});
    return copy;
}

void ErrClone::Raise() const
{
    // The help file and context are not passed on here; ReRaise(ToErr()) throws from a record that
    // holds all five fields.
    throw KestalError(m_number, m_source, m_description);
}

QString ErrClone::ToString() const
{
    return ErrToString(ToErr());
}
