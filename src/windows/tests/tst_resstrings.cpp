/*
 * Tests how numbered string-table entries end up on Qt widgets, actions and whole windows. The
 * usual pattern is to give a control known old text, apply the entry numbered base plus offset,
 * and compare, so that a value left alone can be told from one that was overwritten. The string
 * table is state shared by the tests: init() installs it ahead of them, and the apply functions
 * look entries up in it without being handed it. Data-driven tests read their rows from the
 * function of the same name ending in _data, and the small helpers let one test body serve several
 * widget classes.
 */
#include "windows/ResStrings.h"

#include "foundation/KestalResource.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <memory>

namespace {

// Added to an offset to get the entry number, so offset 1 means entry 1001.
constexpr int Base = 1000;
constexpr int MissingOffset = 99; // no entry 1099 in the test table

// Lets a data row name its widget class as plain text. An unknown kind gives null, which the
// caller has to check before use.
std::unique_ptr<QWidget> makeControl(const QString &kind)
{
    if (kind == "label")
        return std::make_unique<QLabel>();
    if (kind == "button")
        return std::make_unique<QPushButton>();
    if (kind == "checkbox")
        return std::make_unique<QCheckBox>();
    if (kind == "group")
        return std::make_unique<QGroupBox>();
    if (kind == "lineedit")
        return std::make_unique<QLineEdit>();
    if (kind == "textedit")
        return std::make_unique<QTextEdit>();
    return nullptr;
}

// Reads the visible text through whichever accessor the class has. The QAbstractButton cast covers
// both push buttons and checkboxes; a group box is not a button and keeps its text as a title. A
// widget of another class gives an empty string, the same as an empty caption.
QString captionOf(QWidget *w)
{
    if (auto *x = qobject_cast<QLabel *>(w))
        return x->text();
    if (auto *x = qobject_cast<QAbstractButton *>(w))
        return x->text();
    if (auto *x = qobject_cast<QGroupBox *>(w))
        return x->title();
    if (auto *x = qobject_cast<QLineEdit *>(w))
        return x->text();
    if (auto *x = qobject_cast<QTextEdit *>(w))
        return x->toPlainText();
    return {};
}

// Counterpart of captionOf() and must cover the same classes: a kind added to makeControl() but
// not here would silently start without its "old" caption.
void setCaption(QWidget *w, const QString &text)
{
    if (auto *x = qobject_cast<QLabel *>(w))
        x->setText(text);
    else if (auto *x = qobject_cast<QAbstractButton *>(w))
        x->setText(text);
    else if (auto *x = qobject_cast<QGroupBox *>(w))
        x->setTitle(text);
    else if (auto *x = qobject_cast<QLineEdit *>(w))
        x->setText(text);
    else if (auto *x = qobject_cast<QTextEdit *>(w))
        x->setPlainText(text);
}

// Flattens the combo box into text and number pairs so one comparison checks count, order, text
// and data. toInt() gives 0 for an item with no data, so a 0 here does not prove that a number was
// stored.
QList<std::pair<QString, int>> itemsOf(const QComboBox &combo)
{
    QList<std::pair<QString, int>> items;
    for (int i = 0; i < combo.count(); ++i)
        items.append({combo.itemText(i), combo.itemData(i).toInt()});
    return items;
}

} // namespace

class TestResStrings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, so a test that installs its
    // own table does not affect the next one.
    void init();

    void captionAndTooltip_data();
    void captionAndTooltip();
    void lineBreaksOfTheTableShowAsLineBreaks();

    void listItems_data();
    void listItems();
    void listWidgetGetsNumbersAsItemData();

    void menuItemsUseTheirNumber_data();
    void menuItemsUseTheirNumber();

    void tabCaptionsAndToolbarTooltipsInOrder();
    void windowTitleFromBaseEntry();
    void singleControlTakesItsOffsetFromTheTable();
};

void TestResStrings::init()
{
    // Entry 1000 is left out on purpose of the title test, which needs a base number with no
    // entry. In 1005 the doubled backslash puts a backslash and the letter n into the entry, not a
    // real line break.
    SetStringTable({
        {1001, "&Caption|Tip text"},
        {1002, "|Load phonebook from file"},
        {1003, "Caption only"},
        {1004, ""},
        {1005, "Two\\nlines|tip"},
        {1006, "A|B|C"},
        {1010, "-1.No modem (use simulator)|1.Audiotel"},
        {1011, "40.Nokia Series 40 (dp1.0)"},
        {1012, "No number here"},
        {1020, "&Multi SMS|Send &SMS|Set&tings|Extra"},
        {1021, "Show detail|Copy report|Clear report"},
        {1910, "&File"},
        {1911, "Load &phonebook from file..."},
        {2000, "Window caption"},
    });
}

void TestResStrings::captionAndTooltip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");

    // Every control starts with caption "old" and tooltip "old tip".
    QTest::newRow("label: caption and tooltip") << "label" << 1 << "&Caption"
                                                << "Tip text";
    // Entry 1002 starts with |, so its first piece is empty and clears the caption. That differs
    // from the wholly empty entry 1004, which leaves caption and tooltip as they were.
    QTest::newRow("button: tooltip-only entry empties the caption") << "button" << 2 << ""
                                                                    << "Load phonebook from file";
    QTest::newRow("checkbox: entry without | keeps the tooltip") << "checkbox" << 3 << "Caption only"
                                                                 << "old tip";
    QTest::newRow("group box: title and tooltip") << "group" << 1 << "&Caption"
                                                  << "Tip text";
    QTest::newRow("line edit: text and tooltip") << "lineedit" << 1 << "&Caption"
                                                 << "Tip text";
    QTest::newRow("text edit: text and tooltip") << "textedit" << 1 << "&Caption"
                                                 << "Tip text";
    QTest::newRow("label: extra pieces are ignored") << "label" << 6 << "A"
                                                     << "B";
    QTest::newRow("button: empty entry changes nothing") << "button" << 4 << "old"
                                                         << "old tip";
    QTest::newRow("label: missing entry changes nothing") << "label" << MissingOffset << "old"
                                                          << "old tip";
    QTest::newRow("line edit: empty entry changes nothing") << "lineedit" << 4 << "old"
                                                            << "old tip";
}

void TestResStrings::captionAndTooltip()
{
    QFETCH(QString, kind);
    QFETCH(int, offset);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);

    auto control = makeControl(kind);
    // QVERIFY returns from the test on failure, so the lines below never dereference a null
    // control.
    QVERIFY(control);
    setCaption(control.get(), "old");
    control->setToolTip("old tip");

    ApplyResStringToControl(control.get(), Base, offset);

    QCOMPARE(captionOf(control.get()), caption);
    QCOMPARE(control->toolTip(), tooltip);
}

void TestResStrings::lineBreaksOfTheTableShowAsLineBreaks()
{
    // The lookup turns "\n" into CR LF; a widget must show one line break,
    // not a stray carriage return.
    QLabel label;
    ApplyResStringToControl(&label, Base, 5);
    QCOMPARE(label.text(), QString("Two\nlines"));
}

void TestResStrings::listItems_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QStringList>("texts");
    // Runs parallel to texts: listItems() indexes both with the same counter, so a row needs as
    // many numbers as texts.
    QTest::addColumn<QList<int>>("numbers");

    QTest::newRow("number before the dot is item data, negatives included")
        << 10 << QStringList{"No modem (use simulator)", "Audiotel"} << QList<int>{-1, 1};
    // Entry 1011 is cut after 40, and the later dot in "dp1.0" stays part of the text.
    QTest::newRow("only the first dot splits")
        << 11 << QStringList{"Nokia Series 40 (dp1.0)"} << QList<int>{40};
    QTest::newRow("piece without a dot is all text, number 0")
        << 12 << QStringList{"No number here"} << QList<int>{0};
    // The 7 is the data listItems() gives its starting item; no table entry used here yields 7, so
    // seeing it means the item survived.
    QTest::newRow("missing entry keeps the old items")
        << MissingOffset << QStringList{"old"} << QList<int>{7};
    QTest::newRow("empty entry keeps the old items") << 4 << QStringList{"old"} << QList<int>{7};
}

void TestResStrings::listItems()
{
    QFETCH(int, offset);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, numbers);

    QComboBox combo;
    combo.addItem("old", 7);

    ApplyResStringToControl(&combo, Base, offset);

    QList<std::pair<QString, int>> expected;
    for (int i = 0; i < texts.size(); ++i)
        expected.append({texts[i], numbers[i]});
    QCOMPARE(itemsOf(combo), expected);
}

void TestResStrings::listWidgetGetsNumbersAsItemData()
{
    QListWidget list;
    list.addItem("old");
    ApplyResStringToControl(&list, Base, 10);
    // Two items, not three, shows that "old" was replaced rather than added to.
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.item(0)->text(), QString("No modem (use simulator)"));
    QCOMPARE(list.item(0)->data(Qt::UserRole).toInt(), -1);
    QCOMPARE(list.item(1)->text(), QString("Audiotel"));
    QCOMPARE(list.item(1)->data(Qt::UserRole).toInt(), 1);
}

void TestResStrings::menuItemsUseTheirNumber_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");

    QTest::newRow("number 910 with base 1000 takes entry 1910") << 910 << "&File";
    // The same entry gives a label caption "A" and tooltip "B" in captionAndTooltip(); menu items
    // do not split it.
    QTest::newRow("whole entry, | included, is the caption") << 6 << "A|B|C";
    QTest::newRow("number 0 is left alone even though the base entry exists") << 0 << "old";
    QTest::newRow("missing entry keeps the caption") << 999 << "old";
}

void TestResStrings::menuItemsUseTheirNumber()
{
    QFETCH(int, number);
    QFETCH(QString, text);

    // Needs its own table with an entry 1000. Without it, number 0 would find nothing and the row
    // would pass even if 0 were looked up.
    SetStringTable({{1000, "base entry"}, {1006, "A|B|C"}, {1910, "&File"}});
    QAction action("old");
    QMenu menu("old");
    ApplyResStringToControl(&action, Base, number);
    ApplyResStringToControl(&menu, Base, number);
    QCOMPARE(action.text(), text);
    QCOMPARE(menu.title(), text);
}

void TestResStrings::tabCaptionsAndToolbarTooltipsInOrder()
{
    QTabWidget tabs;
    // The tab widget takes ownership of each page, so nothing has to be deleted here.
    for (int i = 0; i < 3; ++i)
        tabs.addTab(new QWidget, "old");
    // Entry 1020 has four pieces for three tabs; the surplus "Extra" goes unused.
    ApplyResStringToControl(&tabs, Base, 20);
    QCOMPARE(tabs.tabText(0), QString("&Multi SMS"));
    QCOMPARE(tabs.tabText(1), QString("Send &SMS"));
    QCOMPARE(tabs.tabText(2), QString("Set&tings"));

    // Separators are not buttons: the pieces go to the buttons in order.
    QToolBar toolBar;
    QAction *detail = toolBar.addAction("detail");
    toolBar.addSeparator();
    QAction *copy = toolBar.addAction("copy");
    QAction *clear = toolBar.addAction("clear");
    QAction *extra = toolBar.addAction("extra");
    // The reverse case: entry 1021 has three pieces for four buttons, so the last one must keep
    // its tooltip. It is set explicitly because a QAction without one reports a tooltip derived
    // from its text.
    extra->setToolTip("kept");
    ApplyResStringToControl(&toolBar, Base, 21);
    QCOMPARE(detail->toolTip(), QString("Show detail"));
    QCOMPARE(copy->toolTip(), QString("Copy report"));
    QCOMPARE(clear->toolTip(), QString("Clear report"));
    QCOMPARE(extra->toolTip(), QString("kept"));
}

void TestResStrings::windowTitleFromBaseEntry()
{
    QMainWindow window;
    window.setWindowTitle("design title");
    auto *label = new QLabel("old", &window);
    // The title comes from entry 2000 itself. The label's offset leads to 2099, which has no
    // entry, and does not stop the title from being set.
    ApplyResStrings(&window, 2000, {{label, 99}});
    QCOMPARE(window.windowTitle(), QString("Window caption"));

    // Without a base entry (the main window's 1000) the title stays.
    QMainWindow main;
    main.setWindowTitle("Vardeck 2.14");
    auto *button = new QPushButton("old", &main);
    auto *fileMenu = new QAction("old", &main);
    // One table mixes widgets and actions. The missing entry 1000 must not keep the controls from
    // getting 1002 and 1910.
    ApplyResStrings(&main, Base, {{button, 2}, {fileMenu, 910}});
    QCOMPARE(main.windowTitle(), QString("Vardeck 2.14"));
    QCOMPARE(button->toolTip(), QString("Load phonebook from file"));
    QCOMPARE(fileMenu->text(), QString("&File"));
}

void TestResStrings::singleControlTakesItsOffsetFromTheTable()
{
    QWidget window;
    auto *send = new QPushButton("Stop", &window);
    auto *other = new QPushButton("untouched", &window);
    auto *stranger = new QPushButton("stranger", &window);
    // The button under test is listed second, so taking the first offset instead of matching the
    // control would give "Caption only" and fail.
    const ResStringTable table{{other, 3}, {send, 1}};

    ApplyResStringToControl(send, Base, table);
    // This button is not in the table, so it has no offset and must stay unchanged.
    ApplyResStringToControl(stranger, Base, table);

    QCOMPARE(send->text(), QString("&Caption"));
    QCOMPARE(send->toolTip(), QString("Tip text"));
    QCOMPARE(other->text(), QString("untouched"));
    QCOMPARE(stranger->text(), QString("stranger"));
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestResStrings)
#include "tst_resstrings.moc"
