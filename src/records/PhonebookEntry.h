#pragma once

#include <QString>

// One name/number pair of the phonebook.
struct PhonebookEntry
{
    // Where an entry came from.
    enum SourceKind : qint32 { Sim = 1, PhonebookFile = 2, MessageList = 3, Recent = 4 };

    QString Name;      // may be empty
    QString Number;    // as read, not normalised
    qint32 Source = 0; // a SourceKind

    bool operator==(const PhonebookEntry &) const = default;
};
