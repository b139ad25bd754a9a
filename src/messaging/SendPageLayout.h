#pragma once

class QBoxLayout;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The lower half both send pages share: the text with its counter, the two
// options and the send button, then the tip line with its picture.
void LayOutSendPageBody(QBoxLayout *page, QLabel *caption, QPlainTextEdit *body, QLabel *counter,
                        QCheckBox *flash, QCheckBox *receipt, QPushButton *send, QLabel *tipImage,
                        QLabel *tip);
