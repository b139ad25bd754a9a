/*
 * Measures phone numbers and texts against the limits of a data file, and rewords a load failure
 * so that it names the file. A loader raises field errors through raiseField, catches them with
 * the file system's own, and passes the record through rewriteLoadError before raising it again.
 */
#include "DataFileError.h"

#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/Log.h"
#include "foundation/StandardErrors.h"
#include "telvrax/SmsPdu.h"

namespace {
const QString DetailBreak = QStringLiteral("\r\n\r\n- ");
// No text longer than this fits: a part holds at most 153 GSM characters.
constexpr qsizetype NeverFits = qsizetype(DataFileError::MaxTextParts) * 153;
} // namespace

int DataFileError::NumberDigits(QStringView number)
{
    // Assumes a number already accepted as one: "+39021" gives 6 - 1 = 5, but letters would be
    // counted too.
    return int(number.size()) - (number.startsWith(u'+') ? 1 : 0);
}

bool DataFileError::TextFitsMessage(QStringView text)
{
    // Only texts between the two bounds are split to know: loading a list
    // checks every line's text.
    if (text.size() <= AlwaysFitsLength)
        return true;
    // With 255 parts the bounds are 16830 and 39015 units; only a length between them costs a real
    // split.
    if (text.size() > NeverFits)
        return false;
    return SmsPdu::partsNeeded(text.toString(), true) <= MaxTextParts;
}

void DataFileError::raiseField(qint32 number, const QString &source, const QString &fieldText)
{
    raiseError(number, source, fieldText);
}

ErrorRecord DataFileError::rewriteLoadError(const ErrorRecord &error, const QString &file, qint32 lineNumber,
                                            Log *log)
{
    // Logged before the rewrite, so the log keeps the original description.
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
