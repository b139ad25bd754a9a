#include "MessageList.h"

#include "DataFileError.h"
#include "MessageTextExpander.h"

#include "foundation/CSVFile.h"
#include "foundation/CustomErr_static.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/PhoneNumberCheck.h"

#include <QDateTime>

namespace {
QString sourceName()
{
    return ProgramName() + QStringLiteral(".MessageList");
}
} // namespace

QList<SMSStructPtr> LoadMessageList(const QString &file, QChar separator, const QString &defaultText,
                                    Log *log)
{
    using namespace DataFileError;
    const QDateTime now = QDateTime::currentDateTime();
    const MessageTextExpander expander(now);
    QList<SMSStructPtr> records;
    qint32 currentLine = 0;
    try {
        bool textMissing = false;
        CSVFile csv;
        csv.ParseEach(file, separator, true, true, false, 0, [&](qint32 line, const QStringList *row) {
            currentLine = line;
            if (!row)
                return;
            if (row->isEmpty())
                raiseField(MissingField, sourceName(), GetResString(7249, "TelNum"));
            auto record = SMSStructPtr::create(now);
            record->SetDestination(row->at(0));
            if (row->size() > 1)
                record->SetName(row->at(1));
            QString body = row->size() > 2 ? row->at(2) : QString();
            if (body.isEmpty()) {
                if (!defaultText.isEmpty())
                    body = defaultText;
                else
                    textMissing = true;
            }
            record->SetBody(expander.Expand(body, record->Name()));
            if (record->Destination().isEmpty())
                raiseField(MissingField, sourceName(), GetResString(7250, "TelNum"));
            if (!IsPhoneNumber(record->Destination()))
                raiseField(InvalidField, sourceName(), GetResString(7249, "TelNum"));
            if (NumberDigits(record->Destination()) > MaxNumberDigits)
                raiseField(InvalidField, sourceName(), GetResString(7252, "TelNum", MaxNumberDigits));
            if (record->Name().size() > MaxNameLength)
                raiseField(InvalidField, sourceName(), GetResString(7251, "Reference", MaxNameLength));
            // Refused here, at its line, rather than at its turn in the send.
            if (!TextFitsMessage(record->Body()))
                raiseField(InvalidField, sourceName(), GetResString(7253, "MessageText", MaxTextParts));
            records.append(record);
        });
        if (textMissing)
            raiseField(MissingText, sourceName(), GetResString(7249, "MessageText"));
    } catch (const KestalError &error) {
        ReRaise(rewriteLoadError(error.record(), file, currentLine, log));
    }
    return records;
}
