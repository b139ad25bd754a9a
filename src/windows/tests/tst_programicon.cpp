// The program's icon comes from the picture the desktop entry installs.

#include "windows/AppImages.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

// Renders the installed SVG itself at several sizes and demands that ProgramIcon give the same
// pixels, so the two pictures cannot drift apart unnoticed.
class tst_ProgramIcon : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheInstalledPicture_data();
    void sameAsTheInstalledPicture();
};

void tst_ProgramIcon::sameAsTheInstalledPicture_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16, the taskbar's smallest") << 16;
    QTest::newRow("48, About") << 48;
    QTest::newRow("64, the splash") << 64;
    QTest::newRow("256") << 256;
}

void tst_ProgramIcon::sameAsTheInstalledPicture()
{
    QFETCH(int, size);
    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    // The size must be listed by the icon itself; otherwise pixmap() could hand back a picture
    // made for another size.
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    // Both images use this one format, since QImage treats pictures of different formats as
    // unequal.
    const QImage shown = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // The file installed to share/icons/hicolor/scalable/apps.
    QSvgRenderer installed(
        QDir::cleanPath(QStringLiteral(VARDECK_TEST_DATA_DIR "/../../../../packaging/vardeck.svg")));
    QVERIFY(installed.isValid());
    QImage expected(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the SVG is drawn over it.
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    installed.render(&painter);
    painter.end();
    QCOMPARE(shown, expected);
    // Not an empty picture: the phone's body stands in the middle.
    QVERIFY(qAlpha(shown.pixel(size * 3 / 8, size / 2)) > 0);
}

QTEST_MAIN(tst_ProgramIcon)
#include "tst_programicon.moc"
