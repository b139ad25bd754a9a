#include "DataFileError.h"

#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/Log.h"
#include "foundation/StandardErrors.h"
#include "telvrax/SmsPdu.h"

namespace {
const QString DetailBreak = QStringLiteral("\r\n\r\n- ");
// The most characters any text of MaxTextParts parts holds: 153 GSM
// characters a part (UCS2 parts hold fewer).
constexpr qsizetype MaxTextCharacters = qsizetype(DataFileError::MaxTextParts) * 153;
} // namespace

int DataFileError::NumberDigits(const QString &number)
{
    return int(number.size()) - (number.startsWith(u'+') ? 1 : 0);
}

bool DataFileError::TextFitsMessage(const QString &text)
{
    // A longer text cannot fit: no need to split it to know.
    if (text.size() > MaxTextCharacters)
        return false;
    return SmsPdu::partsNeeded(text, true) <= MaxTextParts;
}

void DataFileError::raiseField(qint32 number, const QString &source, const QString &fieldText)
{
    raiseError(number, source, fieldText);
}

ErrorRecord DataFileError::rewriteLoadError(const ErrorRecord &error, const QString &file, qint32 lineNumber,
                                            Log *log)
{
    if (log)
        log->PrintErr(error);
    ErrorRecord rewritten = error;
    switch (error.number) {
    case StandardError::FileNotFound:
        rewritten.description = GetResString(7245, file);
        break;
    case StandardError::PathNotFound:
        rewritten.description = GetResString(7246, file);
        break;
    case MissingField:
    case InvalidField:
        rewritten.description = GetResString(7247, file, lineNumber) + DetailBreak + error.description;
        break;
    default:
        rewritten.description = GetResString(7242, file) + DetailBreak + error.description;
        break;
    }
    return rewritten;
}
