#pragma once

#include "ErrorRecord.h"

#include <QString>

// A copy of an error record that a handler keeps while it does further work
// (for example frmMain's LastError). HelpContext is kept as its decimal text.
class ErrClone
{
public:
    ErrClone() = default;

    void SetNumber(qint32 number) { m_number = number; }
    void SetSource(const QString &source) { m_source = source; }
    void SetDescription(const QString &description) { m_description = description; }
    void SetHelpFile(const QString &helpFile) { m_helpFile = helpFile; }
    void SetHelpContext(const QString &helpContext) { m_helpContext = helpContext; }

    qint32 Number() const { return m_number; }
    QString Source() const { return m_source; }
    QString Description() const { return m_description; }
    QString HelpFile() const { return m_helpFile; }
    QString HelpContext() const { return m_helpContext; }

    // Copies the five fields.
    void Clone(const ErrorRecord &error);
    void Clone(const ErrClone &other);
    // The five fields as a record (HelpContext read back as a number; 0 when
    // it is not one).
    ErrorRecord ToErr() const;
    static ErrClone GetInstance(qint32 number, const QString &source, const QString &description,
                                const QString &helpFile = QString(), qint32 helpContext = 0);
    // Throws KestalError with this copy's number, source and description.
    [[noreturn]] void Raise() const;
    // "Error #53 from S: D" (see ErrToString).
    QString ToString() const;

    bool isEmpty() const { return m_number == 0; }

private:
    qint32 m_number = 0;
    QString m_source;
    QString m_description;
    QString m_helpFile;
    QString m_helpContext = QStringLiteral("0");
};
