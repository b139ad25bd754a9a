/*
 * Tests the form helpers that check entered phone numbers and file names, move the focus, pick
 * combo entries by number, and save or restore window geometry. The field tests put a control in a
 * shown window, hand the checker a scripted dialog object, and then compare the return value, the
 * message box raised and where the focus went. The placement tests keep their settings in a
 * temporary folder, so each starts with nothing stored. Geometry is stored in twips, so the
 * expected values are worked out from the screen's own resolution.
 */
#include "windows/KestalGUI.h"

#include "foundation/KestalResource.h"
#include "foundation/SettingsStore.h"
#include "resources/StringTables.h"
#include "testsupport/ScriptedDialogs.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString App = QStringLiteral("Vardeck");
const QString Section = QStringLiteral("Settings");

// A shown window holding one control, so focus and visibility are real.
struct FieldWindow
{
    QWidget window;
    QLineEdit *edit = nullptr;
    QComboBox *combo = nullptr;
    QPushButton *other = nullptr;

    // Builds either a line edit or an editable combo, never both, so exactly one of edit and combo
    // stays null. The window is the parent of the controls and deletes them with itself.
    explicit FieldWindow(bool useCombo)
    {
        auto *layout = new QVBoxLayout(&window);
        other = new QPushButton(QStringLiteral("other"), &window);
        layout->addWidget(other);
        if (useCombo) {
            combo = new QComboBox(&window);
            combo->setEditable(true);
            layout->addWidget(combo);
        } else {
            edit = new QLineEdit(&window);
            layout->addWidget(edit);
        }
        window.show();
        // The focus starts on the button, so a checker that moves it to the field can be told from
        // one that leaves it alone.
        other->setFocus();
    }
    QWidget *control() const { return edit ? static_cast<QWidget *>(edit) : combo; }
    // In a combo this sets the edit line and adds no item, so text() reads back what a user would
    // have typed.
    void setText(const QString &text) { edit ? edit->setText(text) : combo->setEditText(text); }
    QString text() const { return edit ? edit->text() : combo->currentText(); }
};

// Converts a stored length to pixels at 1440 twips to the inch, rounding to the nearest. At 96 dpi
// a pixel is 15 twips, so 1500 gives 100 and 6000 gives 400.
int twipsToPixels(int twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

} // namespace

class TestKestalGUI : public QObject
{
    Q_OBJECT

private slots:
    // The file name test compares against an English literal, so the language is fixed here
    // instead of following the machine's locale.
    void initTestCase() { InstallStringTables(QLocale(QStringLiteral("en"))); }

    void checkPhoneField_data();
    void checkPhoneField();
    void checkFileField_data();
    void checkFileField();
    void focusControl_data();
    void focusControl();
    void selectComboItemByData_data();
    void selectComboItemByData();
    void placementRoundTripInTwips();
    void placementDefaultsWhenNothingStored();
    void maximisedWindowStoresNothing();
    void placementOffEveryScreenComesBack_data();
    void placementOffEveryScreenComesBack();
};

// Each row gives the field and the checker's arguments first, then the expected verdict, the text
// left in the control and the message number. The text is listed even for refused input, because a
// check may rewrite the field before it fails.
void TestKestalGUI::checkPhoneField_data()
{
    QTest::addColumn<bool>("combo");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("required");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("allowName");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("after"); // the control's text afterwards
    QTest::addColumn<int>("message");   // library message number, 0 for none

    // Rewriting modes.
    QTest::newRow("mode 3 rewrites 00 to +")
        << false << "00391234567" << true << 3 << false << true << "+391234567" << 0;
    QTest::newRow("mode 3 keeps a national number")
        << false << "3121234567" << true << 3 << false << true << "3121234567" << 0;
    QTest::newRow("mode 3 puts + before 39")
        << false << "391234567" << true << 3 << false << true << "+391234567" << 0;
    // The counterpart of the row above: the same digits gain a + in mode 3 but stay as typed in
    // mode 2, while a leading 00 is rewritten in both.
    QTest::newRow("mode 2 keeps 39") << false << "391234567" << true << 2 << false << true << "391234567"
                                     << 0;
    QTest::newRow("mode 2 rewrites 00 in a combo")
        << true << "0041791234567" << true << 2 << false << true << "+41791234567" << 0;
    QTest::newRow("mode 3 with a name")
        << false << "Shop, 00391234567" << true << 3 << true << true << "Shop, +391234567" << 0;
    // The first comma belongs to the quoted name, so only the part after the closing quote may be
    // rewritten: 00391234567 becomes +391234567 and the name stays as it was.
    QTest::newRow("mode 3 with a name holding a comma")
        << false << "\"Rossi, Mario\", 00391234567" << true << 3 << true << true
        << "\"Rossi, Mario\", +391234567" << 0;
    // The rewrite happens before the length is judged: 0012 turns into +12, which is then refused
    // with 104, and the field keeps the rewritten text.
    QTest::newRow("rewritten number too short fails the recheck")
        << false << "0012" << true << 2 << false << false << "+12" << 104;
    // International mode.
    QTest::newRow("mode 1 refuses a national number")
        << false << "3121234567" << true << 1 << false << false << "3121234567" << 105;
    QTest::newRow("mode 1 accepts +")
        << false << "+391234567" << true << 1 << false << true << "+391234567" << 0;
    QTest::newRow("mode 1 accepts 00 unchanged")
        << false << "0039123" << true << 1 << false << true << "0039123" << 0;
    QTest::newRow("other modes accept any phone form")
        << false << "3121234567" << true << 7 << false << true << "3121234567" << 0;
    // Empty and malformed.
    QTest::newRow("empty required") << false << "" << true << 3 << false << false << "" << 102;
    // Blanks count as empty for a required field, giving the same message 102 as no text at all,
    // but they are left in the control.
    QTest::newRow("blanks only required") << true << "   " << true << 3 << false << false << "   " << 102;
    QTest::newRow("empty optional") << false << "" << false << 1 << false << true << "" << 0;
    QTest::newRow("letters do not read as a number")
        << false << "31212ab" << true << 3 << false << false << "31212ab" << 103;
    QTest::newRow("inner blank does not read as a number")
        << false << "+39 333" << true << 0 << false << false << "+39 333" << 103;
    // Separates the two refusals: 31212ab is not a number at all and gives 103, while 1e5 passes
    // as a number and is stopped by the phone form with 104.
    QTest::newRow("exponent reads as number but is no phone number")
        << false << "1e5" << true << 3 << false << false << "1e5" << 104;
    QTest::newRow("three digits too short") << false << "123" << true << 0 << false << false << "123" << 104;
    QTest::newRow("name without allowName is not a number")
        << false << "Shop, 00391234567" << true << 3 << false << false << "Shop, 00391234567" << 103;
    // A name is split off only where a digit follows the comma, so here the whole text is judged
    // as a number and fails with 103 even though names are allowed.
    QTest::newRow("comma without a digit after it is no name")
        << false << "Shop, x" << true << 3 << true << false << "Shop, x" << 103;
    QTest::newRow("blanks around are ignored, not removed")
        << false << "  +391234567 " << true << 1 << false << true << "  +391234567 " << 0;
}

void TestKestalGUI::checkPhoneField()
{
    QFETCH(bool, combo);
    QFETCH(QString, text);
    QFETCH(bool, required);
    QFETCH(int, mode);
    QFETCH(bool, allowName);
    QFETCH(bool, accepted);
    QFETCH(QString, after);
    QFETCH(int, message);

    FieldWindow w(combo);
    w.setText(text);
    ScriptedDialogs dialogs;
    QCOMPARE(CheckPhoneField(dialogs, w.control(), required, mode, allowName), accepted);
    // Compared for refused input too, so a checker that wrongly altered or cleared the field would
    // show up here.
    QCOMPARE(w.text(), after);
    const QList<ScriptedDialogs::Call> boxes = dialogs.messageBoxes();
    if (message == 0) {
        QCOMPARE(boxes.size(), 0);
        // QWidget::focusWidget() remembers the last child given the focus, so this works even if
        // the desktop never activates the test window.
        QCOMPARE(w.window.focusWidget(), w.other); // the focus stays where it was
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).prompt, GetLibResString(message));
        // Without this, a message number missing from the tables could compare equal as two empty
        // strings and the test would still pass.
        QVERIFY(!boxes.at(0).prompt.isEmpty());
        QCOMPARE(boxes.at(0).style, int(Dialogs::Exclamation));
        QCOMPARE(boxes.at(0).title, QStringLiteral("Vardeck"));
        // A refusal must also bring the user back to the offending field, away from the button
        // that held the focus.
        QCOMPARE(w.window.focusWidget(), w.control());
    }
}

void TestKestalGUI::checkFileField_data()
{
    QTest::addColumn<QString>("name"); // "<file>" and "<dir>" stand for an existing file and folder
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("existing file") << "<file>" << true << true;
    QTest::newRow("existing file with blanks around") << "  <file>  " << true << true;
    // Optional only excuses an empty field: a name that was entered must still exist, so this row
    // and the folder row are refused with required set to false.
    QTest::newRow("missing file") << "<dir>/missing.csv" << false << false;
    QTest::newRow("a folder is no file") << "<dir>" << false << false;
    QTest::newRow("empty required") << "" << true << false;
    QTest::newRow("empty optional") << "" << false << true;
}

void TestKestalGUI::checkFileField()
{
    QFETCH(QString, name);
    QFETCH(bool, required);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("list.csv")));
    // Opening for writing creates the file on disk, which is all the existing-file rows need; its
    // content stays empty.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The rows are built before the temporary folder exists, so they carry markers that are
    // swapped for real paths here.
    name.replace(QStringLiteral("<file>"), file.fileName()).replace(QStringLiteral("<dir>"), dir.path());

    FieldWindow w(false);
    w.setText(name);
    ScriptedDialogs dialogs;
    QCOMPARE(CheckFileField(dialogs, w.control(), required), accepted);
    const QList<ScriptedDialogs::Call> boxes = dialogs.messageBoxes();
    // A refusal raises exactly one box and an accepted name raises none; at(0) below relies on
    // that count.
    QCOMPARE(boxes.size(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(boxes.at(0).prompt, QStringLiteral("Insert a valid filename."));
        QCOMPARE(w.window.focusWidget(), w.control());
    }
}

void TestKestalGUI::focusControl_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("focused");
    QTest::newRow("text box gets focus and whole selection") << "edit" << true;
    QTest::newRow("button gets focus") << "button" << true;
    QTest::newRow("radio button is left alone") << "radio" << false;
    QTest::newRow("disabled control is left alone") << "disabled" << false;
    QTest::newRow("hidden control is left alone") << "hidden" << false;
}

void TestKestalGUI::focusControl()
{
    QFETCH(QString, kind);
    QFETCH(bool, focused);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *start = new QPushButton(QStringLiteral("start"), &window);
    layout->addWidget(start);
    QWidget *control = nullptr;
    QLineEdit *edit = nullptr;
    QRadioButton *radio = nullptr;
    // The disabled and hidden rows use the same line edit as the edit row, so only the control's
    // state can explain a different result.
    if (kind == QLatin1String("edit") || kind == QLatin1String("disabled") ||
        kind == QLatin1String("hidden")) {
        edit = new QLineEdit(QStringLiteral("some text"), &window);
        control = edit;
    } else if (kind == QLatin1String("radio")) {
        control = radio = new QRadioButton(QStringLiteral("choice"), &window);
    } else {
        control = new QPushButton(QStringLiteral("go"), &window);
    }
    layout->addWidget(control);
    control->setEnabled(kind != QLatin1String("disabled"));
    window.show();
    control->setVisible(kind != QLatin1String("hidden"));
    // The focus is parked on another widget first, otherwise the control might already hold it and
    // the comparison below would prove nothing.
    start->setFocus();

    FocusControl(control);
    QCOMPARE(window.focusWidget() == control, focused);
    // The radio row must leave the choice itself untouched as well as the focus, since checking it
    // would change the user's selection.
    if (radio)
        QVERIFY(!radio->isChecked());
    // On a focused text box the whole content must be selected, so that typing replaces it.
    if (edit && focused)
        QCOMPARE(edit->selectedText(), QStringLiteral("some text"));
    FocusControl(nullptr); // no control: nothing, and no crash
}

void TestKestalGUI::selectComboItemByData_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("selected");
    // The combo starts on index 2, which also holds 3. Expecting 0 shows that the search begins at
    // the top and does not settle for the current item.
    QTest::newRow("first of two equal numbers") << 3 << 0;
    QTest::newRow("unique number") << 1 << 1;
    QTest::newRow("negative number") << -1 << 3;
    // No item holds 9, so the starting index 2 must survive; the selection is neither cleared nor
    // moved to the first item.
    QTest::newRow("no match leaves the selection") << 9 << 2;
}

void TestKestalGUI::selectComboItemByData()
{
    QFETCH(int, value);
    QFETCH(int, selected);
    QComboBox combo;
    combo.addItem(QStringLiteral("three"), 3);
    combo.addItem(QStringLiteral("one"), 1);
    combo.addItem(QStringLiteral("three again"), 3);
    combo.addItem(QStringLiteral("simulator"), -1);
    combo.setCurrentIndex(2);
    SelectComboItemByData(&combo, static_cast<qint16>(value));
    QCOMPARE(combo.currentIndex(), selected);
}

void TestKestalGUI::placementRoundTripInTwips()
{
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    QWidget saved;
    saved.setObjectName(QStringLiteral("frmDetail"));
    // The window is placed without being shown, so no window manager can shift it before its
    // geometry is saved.
    saved.move(30, 45);
    saved.resize(300, 150);
    SaveWindowPlacement(store, &saved);

    const double dpiX = saved.screen()->logicalDotsPerInchX();
    const double dpiY = saved.screen()->logicalDotsPerInchY();
    // The key takes the object name without its frm prefix, so frmDetail is stored under Detail.
    // At 96 dpi the 30 pixels become 450 twips, and the width of 300 becomes 4500.
    QCOMPARE(store.ReadSetting(App, Section, QStringLiteral("Detail.Left")).toDouble(),
             std::round(30 * 1440 / dpiX));
    QCOMPARE(store.ReadSetting(App, Section, QStringLiteral("Detail.Top")).toDouble(),
             std::round(45 * 1440 / dpiY));
    QCOMPARE(store.ReadSetting(App, Section, QStringLiteral("Detail.Width")).toDouble(),
             std::round(300 * 1440 / dpiX));
    QCOMPARE(store.ReadSetting(App, Section, QStringLiteral("Detail.Height")).toDouble(),
             std::round(150 * 1440 / dpiY));

    QWidget restored;
    restored.setObjectName(QStringLiteral("frmDetail"));
    // The defaults are deliberately far from the saved geometry, at 96 dpi a width of 600 pixels
    // against 300, so a restore that ignored the store could not pass.
    RestoreWindowPlacement(store, &restored, 9000, 9000, 2000, 2000);
    QCOMPARE(restored.pos(), QPoint(30, 45));
    QCOMPARE(restored.size(), QSize(300, 150));
}

void TestKestalGUI::placementDefaultsWhenNothingStored()
{
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    // Only the width is stored, and the top is unreadable: the rest comes from the defaults.
    store.WriteSetting(App, Section, QStringLiteral("Main.Width"), QStringLiteral("6000"));
    store.WriteSetting(App, Section, QStringLiteral("Main.Top"), QStringLiteral("abc"));
    QWidget window;
    window.setObjectName(QStringLiteral("frmMain"));
    // The defaults come in the order width, height, left, top. Each value falls back on its own:
    // the stored width of 6000 wins over 4500, while the unreadable top gives way to 1200.
    RestoreWindowPlacement(store, &window, 4500, 3000, 1500, 1200);
    const double dpiX = window.screen()->logicalDotsPerInchX();
    const double dpiY = window.screen()->logicalDotsPerInchY();
    // At 96 dpi this is position (100, 80) and size 400 by 200, with only the 400 taken from the
    // store.
    QCOMPARE(window.pos(), QPoint(twipsToPixels(1500, dpiX), twipsToPixels(1200, dpiY)));
    QCOMPARE(window.size(), QSize(twipsToPixels(6000, dpiX), twipsToPixels(3000, dpiY)));
}

void TestKestalGUI::maximisedWindowStoresNothing()
{
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    QWidget window;
    window.setObjectName(QStringLiteral("frmMain"));
    window.setWindowState(Qt::WindowMaximized);
    SaveWindowPlacement(store, &window);
    window.setWindowState(Qt::WindowMinimized);
    SaveWindowPlacement(store, &window);
    // The settings file must not even have been created, which rules out any write for either
    // window state.
    QVERIFY(!QFile::exists(store.filePath(App)));

    // The same window in its normal state does store its place, so the silence above comes from
    // the state and not from a save that never works.
    window.setWindowState(Qt::WindowNoState);
    SaveWindowPlacement(store, &window);
    QVERIFY(!store.ReadSetting(App, Section, QStringLiteral("Main.Left")).isEmpty());
}

void TestKestalGUI::placementOffEveryScreenComesBack_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Values are in twips: at 96 dpi this left edge lies about 133333 pixels out, beyond any real
    // desktop.
    QTest::newRow("far to the right of every screen") << 2000000 << 1500 << 6000 << 4000;
    QTest::newRow("above and left of every screen") << -500000 << -500000 << 6000 << 4000;
    // Only the top is out of reach, about 1333 pixels above the screen at 96 dpi. Such a window
    // could not be dragged back by its title bar, so it has to be moved as well.
    QTest::newRow("title bar above the screen") << 1500 << -20000 << 6000 << 4000;
    // At 96 dpi this is 40000 pixels each way, so moving the window is not enough: it must also
    // shrink to fit.
    QTest::newRow("larger than the screen and off it") << 900000 << 900000 << 600000 << 600000;
}

void TestKestalGUI::placementOffEveryScreenComesBack()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    store.WriteSetting(App, Section, QStringLiteral("Main.Left"), QString::number(left));
    store.WriteSetting(App, Section, QStringLiteral("Main.Top"), QString::number(top));
    store.WriteSetting(App, Section, QStringLiteral("Main.Width"), QString::number(width));
    store.WriteSetting(App, Section, QStringLiteral("Main.Height"), QString::number(height));
    QWidget window;
    window.setObjectName(QStringLiteral("frmMain"));
    RestoreWindowPlacement(store, &window, 6000, 4000, 0, 0);

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The whole rectangle must lie inside the primary screen's available area, which leaves out
    // taskbars and panels; a partial overlap fails.
    const QRect frame(window.pos(), window.size());
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("(%1,%2 %3x%4) outside (%5,%6 %7x%8)")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())
                                                  .arg(area.x())
                                                  .arg(area.y())
                                                  .arg(area.width())
                                                  .arg(area.height())));
}

QTEST_MAIN(TestKestalGUI)
#include "tst_kestalgui.moc"
