/*
 * Shows message, input and file dialogs through Qt, or answers them without showing anything. The
 * three calls follow the same steps: after closeAll() they give the dismissed answer, with a log
 * path set they write one line and return a default answer, and otherwise they run a modal dialog.
 * They test the closed flag again when the dialog returns, because closeAll() can run inside its
 * event loop. The tables of button sets serve both the real box and the names in the log.
 */
#include "QtDialogs.h"

#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Ties the Qt button put in the box to the answer code returned for it and to the fixed name that
// buttonNames() reports.
struct ButtonSpec
{
    QMessageBox::StandardButton button;
    int answer;
    const char *name;
};

// The classic button sets, in their on-screen order.
const QList<QList<ButtonSpec>> &buttonSets()
{
    // The position in the list is the set's number in the style, so the order must stay: 0 is OK
    // alone, 4 is Yes and No, 5 is Retry and Cancel.
    static const QList<QList<ButtonSpec>> sets = {
        {{QMessageBox::Ok, Dialogs::Ok, "OK"}},
        {{QMessageBox::Ok, Dialogs::Ok, "OK"}, {QMessageBox::Cancel, Dialogs::Cancel, "Cancel"}},
        {{QMessageBox::Abort, Dialogs::Abort, "Abort"},
         {QMessageBox::Retry, Dialogs::Retry, "Retry"},
         {QMessageBox::Ignore, Dialogs::Ignore, "Ignore"}},
        {{QMessageBox::Yes, Dialogs::Yes, "Yes"},
         {QMessageBox::No, Dialogs::No, "No"},
         {QMessageBox::Cancel, Dialogs::Cancel, "Cancel"}},
        {{QMessageBox::Yes, Dialogs::Yes, "Yes"}, {QMessageBox::No, Dialogs::No, "No"}},
        {{QMessageBox::Retry, Dialogs::Retry, "Retry"}, {QMessageBox::Cancel, Dialogs::Cancel, "Cancel"}},
    };
    return sets;
}

// An unknown set falls back to OK only, so a box can always be dismissed.
const QList<ButtonSpec> &buttonSet(int style)
{
    // The low four bits can hold 0 to 15 but the table ends at 5, hence the range test before
    // indexing.
    const int set = style & 0x0F;
    return set < buttonSets().size() ? buttonSets()[set] : buttonSets()[0];
}

// The result counts from zero: 0x0100 in the style gives 1, the second button of the set, and
// 0x0200 gives the third.
int defaultIndex(int style)
{
    return (style & 0x0F00) / 256;
}

QMessageBox::Icon iconOf(int style)
{
    // The masked bits are compared as one value and not flag by flag, so a combination that
    // matches no case shows no icon.
    switch (style & 0x70) {
    case Dialogs::Critical:
        return QMessageBox::Critical;
    case Dialogs::Question:
        return QMessageBox::Question;
    case Dialogs::Exclamation:
        return QMessageBox::Warning;
    case Dialogs::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Texts from the string table break lines with CR LF; Qt widgets break at LF.
QString forDisplay(const QString &text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return result;
}

// Keeps a log record on one line and its tabs free to separate fields. The backslash is doubled
// too; otherwise a backslash followed by "n" in the text would look the same as an escaped line
// break.
QString escapeField(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace

// An unset variable gives an empty path, and with an empty path the dialogs are really shown.
QtDialogs::QtDialogs() : m_logPath(qEnvironmentVariable("VARDECK_DIALOG_LOG"))
{}

QStringList QtDialogs::buttonNames(int style)
{
    QStringList names;
    for (const ButtonSpec &spec : buttonSet(style))
        names << QString::fromLatin1(spec.name);
    // Help comes after the set's own buttons and has no entry in the tables, because it never
    // becomes an answer.
    if (style & HelpButton)
        names << QStringLiteral("Help");
    return names;
}

void QtDialogs::closeAll()
{
    // Set before any dialog is rejected, so the code that resumes finds it set and cannot open
    // another dialog.
    m_closed = true;
    // A modal dialog runs its own event loop inside the code that opened it:
    // left open, it would keep that code, and the shutdown, waiting for ever.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

int QtDialogs::messageBox(const QString &prompt, int style, const QString &title)
{
    if (m_closed)
        return DismissedButtonResult(style);
    // The closed test above comes first, so a call made after closeAll() leaves no line in the
    // log.
    if (!m_logPath.isEmpty()) {
        const int answer = DefaultButtonResult(style);
        appendLogLine(QStringLiteral("messageBox"),
                      {{QStringLiteral("style"), QString::number(style)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("text"), prompt},
                       {QStringLiteral("buttons"), buttonNames(style).join(',')},
                       {QStringLiteral("answer"), QString::number(answer)}});
        return answer;
    }

    QMessageBox box(iconOf(style), title, forDisplay(prompt), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Otherwise Qt would guess the format, and a prompt that looks like HTML would be shown as
    // markup.
    box.setTextFormat(Qt::PlainText);
    const QList<ButtonSpec> &specs = buttonSet(style);
    for (const ButtonSpec &spec : specs)
        box.addButton(spec.button);
    const int index = defaultIndex(style);
    // A style may name a button the set does not have, such as the third of OK and Cancel. Qt then
    // chooses the default itself.
    if (index < specs.size())
        box.setDefaultButton(specs[index].button);
    QAbstractButton *help = (style & HelpButton) ? box.addButton(QMessageBox::Help) : nullptr;

    // Only a click on Help goes round again; every other way out of exec() returns an answer.
    for (;;) {
        box.exec();
        // The box may have been ended by closeAll() and not by the user, so its clicked button is
        // not looked at.
        if (m_closed)
            return DismissedButtonResult(style);
        QAbstractButton *clicked = box.clickedButton();
        if (help && clicked == help) {
            // The classic box stays open while its help is shown.
            if (m_helpHandler)
                m_helpHandler();
            continue;
        }
        for (const ButtonSpec &spec : specs) {
            // button() gives the widget that was added for a standard button, so comparing
            // pointers tells which entry of the set was clicked.
            if (clicked && clicked == box.button(spec.button))
                return spec.answer;
        }
        // Closed without a button (no escape button in the set): the
        // safest answer the set has.
        return DismissedButtonResult(style);
    }
}

std::optional<QString> QtDialogs::inputBox(const QString &prompt, const QString &title,
                                           const QString &defaultText)
{
    if (m_closed)
        return std::nullopt;
    if (!m_logPath.isEmpty()) {
        appendLogLine(QStringLiteral("inputBox"), {{QStringLiteral("title"), title},
                                                   {QStringLiteral("text"), prompt},
                                                   {QStringLiteral("default"), defaultText},
                                                   {QStringLiteral("answer"), defaultText}});
        return defaultText;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, forDisplay(prompt),
                                               QLineEdit::Normal, defaultText, &ok);
    // Cancelling gives nullopt, while an empty text confirmed with OK gives an empty string, so
    // callers can tell the two apart.
    if (!ok || m_closed)
        return std::nullopt;
    return text;
}

QString QtDialogs::fileDialog(const FileRequest &request)
{
    if (m_closed)
        return QString();
    if (!m_logPath.isEmpty()) {
        QString answer;
        // With folder "/data" and file "day.txt" the answer is "/data/day.txt". Without a proposed
        // name it stays empty, the same result as a cancelled dialog.
        if (!request.fileName.isEmpty())
            answer = QDir(request.folder).absoluteFilePath(request.fileName);
        appendLogLine(QStringLiteral("fileDialog"), {{QStringLiteral("title"), request.title},
                                                     {QStringLiteral("folder"), request.folder},
                                                     {QStringLiteral("file"), request.fileName},
                                                     {QStringLiteral("filter"), request.filter},
                                                     {QStringLiteral("save"), request.forSaving ? "1" : "0"},
                                                     {QStringLiteral("answer"), answer}});
        return answer;
    }
    // One dialog for both kinds, its words from the program's tables. A file
    // for saving is a journal that is appended to: an existing one is as good
    // a choice as a new one, so there is no question about replacing it.
    QFileDialog dialog(QApplication::activeWindow(), request.title, request.folder, request.filter);
    dialog.setAcceptMode(request.forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening accepts only a file that exists, while saving also takes a name that is not there
    // yet.
    dialog.setFileMode(request.forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, request.forSaving);
    if (!request.fileName.isEmpty())
        dialog.selectFile(QDir(request.folder).filePath(request.fileName));
    dialog.setLabelText(QFileDialog::LookIn, GetResString(7800));
    dialog.setLabelText(QFileDialog::FileName, GetResString(7801));
    dialog.setLabelText(QFileDialog::FileType, GetResString(7802));
    dialog.setLabelText(QFileDialog::Accept, GetResString(request.forSaving ? 7804 : 7803));
    dialog.setLabelText(QFileDialog::Reject, GetResString(7805));
    if (dialog.exec() != QDialog::Accepted || m_closed)
        return QString();
    return dialog.selectedFiles().value(0);
}

// Writes the kind, then a tab and name=value for each field in the order given, for example
// messageBox, style=4, title=Send. Only values are escaped, so kinds and field names must hold no
// tab or line break.
void QtDialogs::appendLogLine(const QString &kind, const QList<std::pair<QString, QString>> &fields) const
{
    QString line = kind;
    for (const auto &[name, value] : fields)
        line += QLatin1Char('\t') + name + QLatin1Char('=') + escapeField(value);
    line += QLatin1Char('\n');
    // Opened and closed per line so a reader sees every line at once, even
    // when the program is killed afterwards.
    QFile file(m_logPath);
    // A log that cannot be opened loses the line without a report, and the caller still returns
    // its answer.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8());
}
