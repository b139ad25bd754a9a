/*
 * Turns an incoming call into a journal row. beginRecord comes first: it may switch to a new day's
 * file, and supplies the row's time.
 */
#include "IcJournal.h"

#include "Settings.h"

#include "telvrax/PhoneAddress.h"

IcJournal::IcJournal(Settings &settings, Clock clock)
    : Journal(settings, {&Settings::IcMode, &Settings::IcFilename, &Settings::RxPath, QStringLiteral("ic_")},
              std::move(clock))
{}

void IcJournal::WriteRecord(const QString &name, const PhoneAddress &caller)
{
    const QDateTime now = beginRecord();
    writeFields({now, QStringLiteral("IC"), caller.Number, name});
}
