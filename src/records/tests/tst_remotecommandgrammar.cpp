/*
 * Checks the text grammar of remote commands, in the order in which a message passes through it:
 * CommandText() takes the command out of a message body, Parse() splits it into words,
 * IsNumberWord() judges the number as written, and the reply functions build the answer. The
 * functions are static and the rows depend on nothing but their own columns, so there is no setup
 * and no order to keep between tests. Each test is a table of inputs and expected results, fetched
 * by a short function of the same name.
 */
#include "records/RemoteCommandGrammar.h"

#include <QTest>

class TestRemoteCommandGrammar : public QObject
{
    Q_OBJECT

private slots:
    void commandText_data();
    void commandText();
    void parse_data();
    void parse();
    void numberWord_data();
    void numberWord();
    void replies_data();
    void replies();
};

// Blanks and tabs are removed at the ends and kept inside. With the simulator flag, text that
// starts with a capital "R:" is also cut to begin at its first exclamation mark, if it has one.
void TestRemoteCommandGrammar::commandText_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("simulator");
    QTest::addColumn<QString>("text");

    QTest::newRow("blanks and tabs around are removed") << " \t!fwd ? \t" << false << "!fwd ?";
    QTest::newRow("blanks inside stay") << "!fwd  on   123" << false << "!fwd  on   123";
    QTest::newRow("simulator echo starts at the first bang") << "R:x !help" << true << "!help";
    QTest::newRow("simulator echo of a command with blanks")
        << "R: !fwd on 3331234567 " << true << "!fwd on 3331234567";
    // The same body as in an earlier row with the flag off, so the flag alone makes the
    // difference.
    QTest::newRow("echo form is left alone with a real modem") << "R:x !help" << false << "R:x !help";
    QTest::newRow("simulator text without bang is kept") << "R:hello" << true << "R:hello";
    QTest::newRow("simulator text not starting with R: is kept") << "x R: !help" << true << "x R: !help";
    QTest::newRow("lower case r: is not the echo") << "r:!help" << true << "r:!help";
}

void TestRemoteCommandGrammar::commandText()
{
    QFETCH(QString, body);
    QFETCH(bool, simulator);
    QFETCH(QString, text);
    QCOMPARE(RemoteCommandGrammar::CommandText(body, simulator), text);
}

// Command and action are given in lower case and the parameter as typed. The noReply flag is set
// when the last word is "noreply" in any letter case.
void TestRemoteCommandGrammar::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isCommand");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<bool>("noReply");

    QTest::newRow("bare help") << "!help" << true << "help"
                               << ""
                               << "" << false;
    QTest::newRow("command and action in lower case") << "!HELP FWD" << true << "help"
                                                      << "fwd"
                                                      << "" << false;
    QTest::newRow("parameter keeps its case") << "!fwd ON AbC12" << true << "fwd"
                                              << "on"
                                              << "AbC12" << false;
    QTest::newRow("tabs separate words") << "!fwd\ton\t+391234" << true << "fwd"
                                         << "on"
                                         << "+391234" << false;
    QTest::newRow("noreply last in any case") << "!fwd on 3331234567 NoReply" << true << "fwd"
                                              << "on"
                                              << "3331234567" << true;
    // The word is not taken out before the places are filled: as the second word it is the action,
    // and as the last word it also sets the flag.
    QTest::newRow("noreply as the only extra word is also the action") << "!fwd noreply" << true << "fwd"
                                                                       << "noreply"
                                                                       << "" << true;
    // Third of four words, "noreply" is an ordinary parameter here, and the fourth word is not
    // reported in any column.
    QTest::newRow("noreply not last does not count") << "!fwd ? noreply x" << true << "fwd"
                                                     << "?"
                                                     << "noreply" << false;
    QTest::newRow("lone bang is an empty command") << "!" << true << ""
                                                   << ""
                                                   << "" << false;
    // The blank ends a command word that is still empty, so "help" moves on to the place of the
    // action.
    QTest::newRow("blank after bang is an empty command") << "! help" << true << ""
                                                          << "help"
                                                          << "" << false;
    // When no command is expected, the remaining columns are not compared, as parse() returns
    // early.
    QTest::newRow("no bang is no command") << "help" << false << ""
                                           << ""
                                           << "" << false;
    QTest::newRow("empty text is no command") << "" << false << ""
                                              << ""
                                              << "" << false;
}

void TestRemoteCommandGrammar::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, isCommand);
    const auto parsed = RemoteCommandGrammar::Parse(text);
    QCOMPARE(parsed.has_value(), isCommand);
    // The comparison above has already judged the row; this return keeps the dereferences below
    // from reaching an empty optional, which would be undefined behaviour.
    if (!parsed)
        return;
    // QTEST compares with the named column of the current row, so these columns need no QFETCH.
    QTEST(parsed->command, "command");
    QTEST(parsed->action, "action");
    QTEST(parsed->parameter, "parameter");
    QTEST(parsed->noReply, "noReply");
}

// The parameter is the word after the split, parameterWord the same word as it was written. The
// check gets the written form, because on a modem line CR ends a command and Ctrl-Z or ESC ends
// text entry, so a number holding one of them must be refused.
void TestRemoteCommandGrammar::numberWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("parameterWord");
    QTest::addColumn<bool>("isNumberWord");

    QTest::newRow("international number") << "!fwd on +393331234567"
                                          << "+393331234567"
                                          << "+393331234567" << true;
    QTest::newRow("national number, noreply after it") << "!fwd on 3331234567 noreply"
                                                       << "3331234567"
                                                       << "3331234567" << true;
    // An empty word passes the check, so a result of true does not mean that a number was given.
    QTest::newRow("no number") << "!fwd on"
                               << ""
                               << "" << true;
    // The attack: blanks split words, a CR does not.
    QTest::newRow("CR and a second command inside the word") << "!fwd on +391234\rATD+449001234567;"
                                                             << "+391234\rATD+449001234567;"
                                                             << "+391234\rATD+449001234567;" << false;
    QTest::newRow("LF") << "!fwd on +391234\nAT+CPWD"
                        << "+391234\nAT+CPWD"
                        << "+391234\nAT+CPWD" << false;
    QTest::newRow("Ctrl-Z") << "!fwd on +391234\x1a"
                            << "+391234\x1a"
                            << "+391234\x1a" << false;
    QTest::newRow("ESC") << "!fwd on +391234\x1b"
                         << "+391234\x1b"
                         << "+391234\x1b" << false;
    // The split drops quotes; the word as written still shows them.
    QTest::newRow("quotes dropped from the parameter, kept in the word") << "!fwd on +39\"1234\";AT"
                                                                         << "+391234;AT"
                                                                         << "+39\"1234\";AT" << false;
    // Quotes do not hold words together: the blank still splits, and the written word keeps the
    // opening quote, for which it is refused.
    QTest::newRow("quoted blanks split the number") << "!fwd on \"+39 1234\""
                                                    << "+39"
                                                    << "\"+39" << false;
    // The no-break space U+00A0 does not separate words, so it stays inside the number and has to
    // be refused by the check.
    QTest::newRow("no-break space inside")
        << QString::fromUtf16(u"!fwd on +39\u00a01234") << QString::fromUtf16(u"+39\u00a01234")
        << QString::fromUtf16(u"+39\u00a01234") << false;
    // A word that is empty without its quotes takes up no place, so the number moves up to third.
    // The written words must be counted in the same way, or the two columns would come from
    // different words.
    QTest::newRow("a word of quotes only is no word") << "!fwd on \"\" +391234"
                                                      << "+391234"
                                                      << "+391234" << true;
}

void TestRemoteCommandGrammar::numberWord()
{
    QFETCH(QString, text);
    QFETCH(QString, parameterWord);
    const auto parsed = RemoteCommandGrammar::Parse(text);
    QVERIFY(parsed);
    // All rows start with "!fwd on", so a different command or action would mean that the odd
    // characters had disturbed the split.
    QCOMPARE(parsed->command, QString("fwd"));
    QCOMPARE(parsed->action, QString("on"));
    QTEST(parsed->parameter, "parameter");
    QCOMPARE(parsed->parameterWord, parameterWord);
    QTEST(RemoteCommandGrammar::IsNumberWord(parameterWord), "isNumberWord");
}

// The replies are built while the table is filled; the test then just compares two texts. The
// literals spell out whole replies, since line breaks and the columns of the help text count too.
void TestRemoteCommandGrammar::replies_data()
{
    using G = RemoteCommandGrammar;
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    QTest::newRow("help reply")
        << G::SuccessReply("help", G::GeneralHelpText())
        << "!R:help ok\n\nCommands:\nhelp  This info\nfwd   Call forwarding\nSyntax:\n"
           "!<command> [<action> [<params...>]] [noreply]\nMore help:\n!help <command>";
    QTest::newRow("fwd help reply") << G::SuccessReply("help", G::FwdHelpText())
                                    << "!R:help ok\n\nSyntax:\n!fwd <on|off|?> [<number>] [noreply]\n"
                                       "!fwd on <number> Activate call fwd\n!fwd off  Deactivate call fwd\n"
                                       "!fwd ?    Query fwd status";
    // The first argument is the bare number and the second the text shown to the reader. With both
    // empty, as in the next row, the reply says that forwarding is disabled.
    QTest::newRow("forwarding enabled")
        << G::SuccessReply("fwd", G::FwdResultText("+39333", "Anna, +39333"))
        << "!R:fwd ok\nVoice calls forwarding has been enabled to phone number "
           "Anna, +39333";
    QTest::newRow("forwarding disabled") << G::SuccessReply("fwd", G::FwdResultText("", ""))
                                         << "!R:fwd ok\nVoice calls forwarding has been disabled";
    QTest::newRow("failure") << G::FailureReply("fwd", 1016, "Invalid action <maybe>")
                             << "!R:fwd error\nError #1016: Invalid action <maybe>";
}

void TestRemoteCommandGrammar::replies()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

QTEST_GUILESS_MAIN(TestRemoteCommandGrammar)
#include "tst_remotecommandgrammar.moc"
