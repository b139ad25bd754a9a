/*
 * Writes each received message as one journal line, using the Rx settings handed to the Journal
 * base.
 */
#include "RxJournal.h"

#include "SMSStruct.h"
#include "Settings.h"

RxJournal::RxJournal(Settings &settings, Clock clock)
    : Journal(settings, {&Settings::RxMode, &Settings::RxFilename, &Settings::RxPath, QStringLiteral("rx_")},
              std::move(clock))
{}

void RxJournal::WriteRecord(const SMSStruct &record)
{
    const QDateTime now = beginRecord();
    // A binary byte 0x0A becomes "0A", so it cannot split the line; text needs its line breaks
    // escaped instead.
    const QString text = record.BodyEncoding() == 8
                             ? SMSStruct::Hex(record.UDH()) + SMSStruct::Hex(record.Body())
                             : EscapeLineBreaks(record.Body());
    writeFields({now, record.Timestamp(), QStringLiteral("MT"), record.Originator(), record.Name(),
                 record.BodyEncoding(), text});
}
