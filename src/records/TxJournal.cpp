/*
 * Turns one SMSStruct into one line through the inherited Journal, which supplies the time and
 * writes the fields.
 */
#include "TxJournal.h"

#include "SMSStruct.h"
#include "Settings.h"

#include "foundation/CustomErr_static.h"

TxJournal::TxJournal(Settings &settings, Clock clock)
    : Journal(settings, {&Settings::TxMode, &Settings::TxFilename, &Settings::TxPath, QStringLiteral("tx_")},
              std::move(clock))
{}

void TxJournal::WriteRecord(const SMSStruct &record)
{
    const QDateTime now = beginRecord();
    // The same record can pass twice: with status 9 it gives the "MO" line, later with status 0
    // the "SR" line.
    if (!record.StatusReportRequest() || record.Status() == SMSStruct::Unknown) {
        qint32 result = record.ModemResult();
        qint16 reference = record.MsgRef();
        // For example, 0x80040005 is written as 5, and MsgRef() is dropped.
        if (IsCustomError(result)) {
            result = CustomErrorOffset(result);
            reference = 0;
        }
        writeFields({now, record.Timestamp(), QStringLiteral("MO"), result, reference, record.Destination(),
                     record.Name(), record.BodyEncoding(), EscapeLineBreaks(record.Body())});
        return;
    }
    QVariantList fields{now,
                        record.LastUpdate(),
                        QStringLiteral("SR"),
                        record.Status(),
                        record.MsgRef(),
                        record.Destination()};
    // Without a body the line ends at the destination, so a name is left out even when set.
    if (!record.Body().isEmpty())
        fields << record.Name() << record.BodyEncoding() << EscapeLineBreaks(record.Body());
    writeFields(fields);
}
