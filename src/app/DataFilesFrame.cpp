#include "DataFilesFrame.h"

#include "modem/AppImages.h"
#include "records/Settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

void selectItemByData(QComboBox *combo, int value)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toInt() == value) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace

DataFilesFrame::DataFilesFrame(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("frameFileConfig"));
    auto *grid = new QGridLayout(this);
    QLabel **modeLabels[] = {&lblTxMode, &lblRxMode, &lblIcMode};
    QComboBox **modes[] = {&cmbTxMode, &cmbRxMode, &cmbIcMode};
    QLabel **fileLabels[] = {&lblTxFilename, &lblRxFilename, &lblIcFilename};
    QLineEdit **boxes[] = {&txtTxFilename, &txtRxFilename, &txtIcFilename};
    QToolButton **selects[] = {&cmdSelTxFilename, &cmdSelRxFilename, &cmdSelIcFilename};
    for (int row = 0; row < 3; ++row) {
        *modeLabels[row] = new QLabel(this);
        *modes[row] = new QComboBox(this);
        *fileLabels[row] = new QLabel(this);
        *boxes[row] = new QLineEdit(this);
        *selects[row] = new QToolButton(this);
        (*selects[row])->setIcon(AppImage(QStringLiteral("open")));
        (*modeLabels[row])->setBuddy(*modes[row]);
        (*fileLabels[row])->setBuddy(*boxes[row]);
        grid->addWidget(*modeLabels[row], row, 0);
        grid->addWidget(*modes[row], row, 1);
        grid->addWidget(*fileLabels[row], row, 2);
        grid->addWidget(*boxes[row], row, 3);
        grid->addWidget(*selects[row], row, 4);
    }
    lblCsvSeparator = new QLabel(this);
    cmbCsvSeparator = new QComboBox(this);
    lblCsvSeparator->setBuddy(cmbCsvSeparator);
    cmdConfigSave = new QPushButton(this);
    cmdConfigSave->setObjectName(QStringLiteral("cmdConfigSave"));
    grid->addWidget(lblCsvSeparator, 3, 0);
    grid->addWidget(cmbCsvSeparator, 3, 1);
    grid->addWidget(cmdConfigSave, 3, 3, 1, 2, Qt::AlignRight);
    grid->setColumnStretch(3, 1);
    setEnabled(false);
}

void DataFilesFrame::showSettings(const Settings &settings)
{
    selectItemByData(cmbCsvSeparator, settings.CsvSeparator.unicode());
    txtTxFilename->setText(settings.TxFilename);
    selectItemByData(cmbTxMode, settings.TxMode);
    txtRxFilename->setText(settings.RxFilename);
    selectItemByData(cmbRxMode, settings.RxMode);
    txtIcFilename->setText(settings.IcFilename);
    selectItemByData(cmbIcMode, settings.IcMode);
}
