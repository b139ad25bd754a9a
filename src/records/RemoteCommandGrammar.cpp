/*
 * Reads a command out of an SMS body and composes the reply texts, keeping no state between calls.
 * CommandText cuts the body to where a command may start, Parse accepts that text only if it
 * begins with "!" and splits it into words, and IsNumberWord judges the raw spelling Parse keeps
 * in parameterWord.
 */
#include "RemoteCommandGrammar.h"

#include <QList>

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

struct Word
{
    QString text;    // quotes removed
    QString written; // as it stands in the command
};

// The words of SplitWords (blanks and tabs separate, quotes removed, empty
// pieces dropped), each with the text it was written as.
QList<Word> splitWords(const QString &text)
{
    QList<Word> words;
    Word current;
    for (const QChar c : text) {
        if (isBlank(c)) {
            // The unquoted text decides, so a bare pair of quotes is dropped and later words move
            // up: !fwd "" on gives "!fwd" and "on". Quotes do not hold blanks together either.
            if (!current.text.isEmpty())
                words.append(current);
            // Also resets after a dropped piece, so its quotes do not leak into the next word's
            // written form.
            current = Word();
            continue;
        }
        current.written += c;
        if (c != u'"')
            current.text += c;
    }
    if (!current.text.isEmpty())
        words.append(current);
    return words;
}

} // namespace

QString RemoteCommandGrammar::CommandText(const QString &body, bool simulator)
{
    QString text = trimBlanks(body);
    // The simulator echoes every sent text as "R:" + text, so a sent command
    // comes back to be obeyed.
    if (simulator && text.startsWith(QLatin1String("R:"))) {
        // The search starts behind "R:", so "R:!fwd ?" becomes "!fwd ?". Without a "!" the text
        // keeps its prefix and Parse turns it down.
        const qsizetype bang = text.indexOf(u'!', 2);
        if (bang >= 0)
            text = trimBlanks(text.mid(bang));
    }
    return text;
}

std::optional<RemoteCommandGrammar::Command> RemoteCommandGrammar::Parse(const QString &text)
{
    if (!text.startsWith(u'!'))
        return std::nullopt;
    const QList<Word> words = splitWords(text);
    // An index past the end yields an empty Word, which is how missing words become "".
    auto word = [&words](int index) { return index < words.size() ? words.at(index) : Word(); };
    Command command;
    // Only the "!" is cut off, so "! fwd" gives an empty command with "fwd" as its action.
    command.command = word(0).text.mid(1).toLower();
    command.action = word(1).text.toLower();
    command.parameter = word(2).text;
    command.parameterWord = word(2).written;
    // The last word is tested but stays in the list: "!fwd off noreply" sets noReply and also has
    // "noreply" as its parameter.
    command.noReply =
        !words.isEmpty() && words.last().text.compare(QLatin1String("noreply"), Qt::CaseInsensitive) == 0;
    return command;
}

// Letters pass, and so does an empty word, so a missing parameter has to be noticed by other
// means.
bool RemoteCommandGrammar::IsNumberWord(const QString &word)
{
    for (const QChar c : word) {
        if (c == u'"' || c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString RemoteCommandGrammar::GeneralHelpText()
{
    return QStringLiteral("\nCommands:\nhelp  This info\nfwd   Call forwarding\nSyntax:\n"
                          "!<command> [<action> [<params...>]] [noreply]\nMore help:\n!help <command>");
}

QString RemoteCommandGrammar::FwdHelpText()
{
    return QStringLiteral(
        "\nSyntax:\n!fwd <on|off|?> [<number>] [noreply]\n!fwd on <number> Activate call fwd\n"
        "!fwd off  Deactivate call fwd\n!fwd ?    Query fwd status");
}

QString RemoteCommandGrammar::FwdResultText(const QString &forwardedTo, const QString &describedNumber)
{
    const QString start = QStringLiteral("Voice calls forwarding has been ");
    // forwardedTo alone chooses the wording; describedNumber is only inserted.
    if (forwardedTo.isEmpty())
        return start + QStringLiteral("disabled");
    return start + QStringLiteral("enabled to phone number ") + describedNumber;
}

QString RemoteCommandGrammar::SuccessReply(const QString &command, const QString &result)
{
    return QStringLiteral("!R:") + command + QStringLiteral(" ok\n") + result;
}

QString RemoteCommandGrammar::FailureReply(const QString &command, qint32 number, const QString &description)
{
    return QStringLiteral("!R:") + command + QStringLiteral(" error\nError #") + QString::number(number) +
           QStringLiteral(": ") + description;
}
