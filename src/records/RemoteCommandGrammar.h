#pragma once

#include <QString>

#include <optional>

// The pure part of the remote SMS commands: the words of a command text and
// the fixed texts of the replies. The replies are in English whatever the
// interface language, because the sender's phone knows nothing of it.
class RemoteCommandGrammar
{
public:
    struct Command
    {
        QString command;   // lower case, without the "!"
        QString action;    // lower case; "" when missing
        QString parameter; // as written, without quotes; "" when missing
        // The word the parameter came from, quotes kept: what IsNumberWord judges.
        QString parameterWord;
        bool noReply = false;
    };

    // The text a command is read from: the body without surrounding blanks;
    // in simulator mode an echoed "R:...!..." starts at its first "!".
    static QString CommandText(const QString &body, bool simulator);
    // The words of text, or nothing when it does not start with "!".
    static std::optional<Command> Parse(const QString &text);

    // False for a word no phone number holds: a control character, a double
    // quote or a blank of any kind (the split leaves only the unusual ones).
    // Such a word is refused before it reaches the modem.
    static bool IsNumberWord(const QString &word);

    static QString GeneralHelpText();
    static QString FwdHelpText();
    // "Voice calls forwarding has been " + "disabled" (describedNumber empty)
    // or "enabled to phone number " + describedNumber.
    static QString FwdResultText(const QString &forwardedTo, const QString &describedNumber);
    // "!R:" + command + " ok" LF result.
    static QString SuccessReply(const QString &command, const QString &result);
    // "!R:" + command + " error" LF "Error #" + number + ": " + description.
    static QString FailureReply(const QString &command, qint32 number, const QString &description);
};
