#include "windows/QtDialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The automation hook of the real dialogs: end-to-end tests of the program
// read these lines, so their form and the answers given are a contract.
class TestQtDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void messageBoxAnswersItsDefaultButton_data();
    void messageBoxAnswersItsDefaultButton();
    void valuesAreEscapedToStayOnOneLine();
    void inputBoxAcceptsTheProposedText();
    void fileDialogAcceptsTheProposedName_data();
    void fileDialogAcceptsTheProposedName();
    void linesAccumulate();

private:
    QStringList logLines() const;

    QTemporaryDir m_dir;
    QString m_logPath;
};

void TestQtDialogs::init()
{
    QVERIFY(m_dir.isValid());
    m_logPath = m_dir.filePath("dialogs.log");
    QFile::remove(m_logPath);
    qputenv("VARDECK_DIALOG_LOG", m_logPath.toUtf8());
}

void TestQtDialogs::cleanup()
{
    qunsetenv("VARDECK_DIALOG_LOG");
}

QStringList TestQtDialogs::logLines() const
{
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TestQtDialogs::messageBoxAnswersItsDefaultButton_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<int>("answer");

    QTest::newRow("OK only, critical") << 16 << "OK" << 1;
    QTest::newRow("Yes/No, exclamation") << 4 + 48 << "Yes,No" << 6;
    QTest::newRow("Yes/No with No as default") << 4 + 256 << "Yes,No" << 7;
    QTest::newRow("Yes/No/Cancel with Cancel as default") << 3 + 512 << "Yes,No,Cancel" << 2;
    QTest::newRow("Abort/Retry/Ignore") << 2 << "Abort,Retry,Ignore" << 3;
    QTest::newRow("Retry/Cancel, second default") << 5 + 256 << "Retry,Cancel" << 2;
    QTest::newRow("information with Help button") << 16448 << "OK,Help" << 1;
    QTest::newRow("default beyond the set answers 0") << 4 + 512 << "Yes,No" << 0;
}

void TestQtDialogs::messageBoxAnswersItsDefaultButton()
{
    QFETCH(int, style);
    QFETCH(QString, buttons);
    QFETCH(int, answer);

    QtDialogs dialogs;
    QCOMPARE(dialogs.messageBox("Question?", style, "Title"), answer);
    const QStringList expected{
        QString("messageBox\tstyle=%1\ttitle=Title\ttext=Question?\tbuttons=%2\tanswer=%3")
            .arg(style)
            .arg(buttons)
            .arg(answer),
    };
    QCOMPARE(logLines(), expected);
}

void TestQtDialogs::valuesAreEscapedToStayOnOneLine()
{
    QtDialogs dialogs;
    dialogs.messageBox("Call syntax:\n\nVardeck [<filename.csv>]\r\ntab\there \\ back", 16, "a\tb");
    QCOMPARE(logLines(),
             QStringList{"messageBox\tstyle=16\ttitle=a\\tb\ttext=Call syntax:\\n\\nVardeck [<filename.csv>]"
                         "\\r\\ntab\\there \\\\ back\tbuttons=OK\tanswer=1"});
}

void TestQtDialogs::inputBoxAcceptsTheProposedText()
{
    QtDialogs dialogs;
    QCOMPARE(dialogs.inputBox("Number:", "SMSC", "+391234"), std::optional<QString>("+391234"));
    QCOMPARE(logLines(), QStringList{"inputBox\ttitle=SMSC\ttext=Number:\tdefault=+391234\tanswer=+391234"});
}

void TestQtDialogs::fileDialogAcceptsTheProposedName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("forSaving");
    QTest::addColumn<QString>("answer");

    QTest::newRow("proposed name inside the folder") << "list.csv" << false << "/data/List/list.csv";
    QTest::newRow("no proposed name is a cancel") << "" << true << "";
}

void TestQtDialogs::fileDialogAcceptsTheProposedName()
{
    QFETCH(QString, fileName);
    QFETCH(bool, forSaving);
    QFETCH(QString, answer);

    QtDialogs dialogs;
    Dialogs::FileRequest request{"Open list", "/data/List", fileName, "CSV files (*.csv)", forSaving};
    QCOMPARE(dialogs.fileDialog(request), answer);
    QCOMPARE(logLines(), QStringList{QString("fileDialog\ttitle=Open list\tfolder=/data/List\tfile=%1\t"
                                             "filter=CSV files (*.csv)\tsave=%2\tanswer=%3")
                                         .arg(fileName, forSaving ? "1" : "0", answer)});
}

void TestQtDialogs::linesAccumulate()
{
    QtDialogs first;
    first.messageBox("one", 0, "t");
    QtDialogs second;
    second.messageBox("two", 0, "t");
    QCOMPARE(logLines().size(), 2);
    QVERIFY(logLines().at(1).contains("text=two"));
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
