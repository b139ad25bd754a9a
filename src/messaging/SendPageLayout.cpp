/*
 * Arranges controls that the caller has already made into three rows of the given page layout:
 * caption and counter with the text below them, then the options with the send button, then the
 * tip. It also sets the properties that belong to this arrangement, such as alignment, icons and
 * colours.
 */
#include "SendPageLayout.h"

#include "windows/AppImages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

void LayOutSendPageBody(QBoxLayout *page, QLabel *caption, QPlainTextEdit *body, QLabel *counter,
                        QCheckBox *flash, QCheckBox *receipt, QPushButton *send, QLabel *tipImage,
                        QLabel *tip)
{
    caption->setBuddy(body);
    // Tab moves on to the next control instead of typing a tab into the message.
    body->setTabChangesFocus(true);
    body->setMinimumHeight(body->fontMetrics().lineSpacing() * 4);
    counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *captionRow = new QHBoxLayout;
    captionRow->addWidget(caption);
    captionRow->addStretch(1);
    captionRow->addWidget(counter);
    page->addLayout(captionRow);
    page->addWidget(body, 1);

    send->setIcon(AppImage(QStringLiteral("send")));
    auto *options = new QHBoxLayout;
    options->addWidget(flash);
    options->addSpacing(12);
    options->addWidget(receipt);
    options->addStretch(1);
    options->addWidget(send);
    page->addLayout(options);

    const int iconSize = tip->style()->pixelMetric(QStyle::PM_SmallIconSize);
    tipImage->setPixmap(tip->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize));
    tip->setWordWrap(true);
    QPalette palette = tip->palette();
    // The placeholder colour dims the tip, and taking it from the palette keeps it in line with
    // the active theme.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    tip->setPalette(palette);
    auto *tipRow = new QHBoxLayout;
    tipRow->addWidget(tipImage, 0, Qt::AlignTop);
    tipRow->addWidget(tip, 1);
    page->addLayout(tipRow);
}
