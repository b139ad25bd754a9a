#pragma once

#include <QString>

// The arithmetic of the body length counter shared by both send pages. The
// text is measured as the modem component will send it: GSM units (an
// extension character counts two) when the GSM alphabet holds every
// character, otherwise UCS2 (one unit per UTF-16 code unit).
struct BodyCount
{
    int length = 0;    // units of the text
    int perPart = 160; // units one part holds
    int parts = 1;
    bool ucs2 = false;

    // "length/capacity (parts sms)", e.g. "161/306 (2 sms)".
    QString caption() const;
};

// text: the expanded message text. A flash message is never split, so its
// parts are the 160-unit (70 in UCS2) slices the text would need; a normal
// message takes as many concatenated parts as the component will send.
BodyCount CountBody(const QString &text, bool flash);
