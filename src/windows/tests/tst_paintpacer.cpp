#include "windows/PaintPacer.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace {

// A widget that counts its paints.
class Counted : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// A shown window with a counted child, paced so slowly that the pace itself
// never lets a paint through while a test runs.
struct PacedWindow
{
    QWidget window;
    Counted *child = new Counted(&window);
    PaintPacer pacer{&window, 3600 * 1000};

    PacedWindow()
    {
        window.resize(200, 100);
        child->setGeometry(10, 10, 50, 30);
        window.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&window); }
    // Starts the pacing and changes the child; returns its paints before.
    int startWithAChange()
    {
        settle();
        pacer.start();
        const int before = child->paints;
        child->update();
        settle();
        return before;
    }
    // Lets every pending event run, paints included.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

using Action = std::function<void(PacedWindow &)>;

} // namespace

Q_DECLARE_METATYPE(Action)

class TestPaintPacer : public QObject
{
    Q_OBJECT

private slots:
    void changesWaitWhileNothingHappens();
    void heldPaintGoesOut_data();
    void heldPaintGoesOut();
    void unpacedWindowPaintsAtOnce();
};

void TestPaintPacer::changesWaitWhileNothingHappens()
{
    PacedWindow w;
    QVERIFY(w.exposed());
    const int before = w.startWithAChange();
    w.child->update(); // a second change joins the held one
    PacedWindow::settle();
    QCOMPARE(w.child->paints, before);
    QVERIFY(w.pacer.isActive());
}

void TestPaintPacer::heldPaintGoesOut_data()
{
    QTest::addColumn<Action>("release");
    QTest::newRow("the pacing stops") << Action([](PacedWindow &w) { w.pacer.stop(); });
    QTest::newRow("mouse press") << Action([](PacedWindow &w) {
        QTest::mousePress(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(150, 80));
    });
    QTest::newRow("mouse release") << Action([](PacedWindow &w) {
        QTest::mouseRelease(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(150, 80));
    });
    QTest::newRow("key press") << Action(
        [](PacedWindow &w) { QTest::keyPress(w.window.windowHandle(), Qt::Key_A); });
    QTest::newRow("wheel") << Action([](PacedWindow &w) {
        QWheelEvent wheel(QPointF(150, 80), QPointF(150, 80), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w.window.windowHandle(), &wheel);
    });
    QTest::newRow("resize") << Action([](PacedWindow &w) { w.window.resize(220, 120); });
}

void TestPaintPacer::heldPaintGoesOut()
{
    // What the user does, and the end of the pacing, paint what was held
    // at once, not a pace later.
    QFETCH(Action, release);
    PacedWindow w;
    QVERIFY(w.exposed());
    const int before = w.startWithAChange();
    QCOMPARE(w.child->paints, before);
    release(w);
    PacedWindow::settle();
    QVERIFY(w.child->paints > before);
    // And the window keeps painting its changes after that.
    const int after = w.child->paints;
    w.pacer.stop();
    w.child->update();
    PacedWindow::settle();
    QVERIFY(w.child->paints > after);
}

void TestPaintPacer::unpacedWindowPaintsAtOnce()
{
    // Started and stopped with nothing held: the window is as before.
    PacedWindow w;
    QVERIFY(w.exposed());
    PacedWindow::settle();
    w.pacer.start();
    w.pacer.stop();
    const int before = w.child->paints;
    w.child->update();
    PacedWindow::settle();
    QVERIFY(w.child->paints > before);
    QVERIFY(!w.pacer.isActive());
}

QTEST_MAIN(TestPaintPacer)
#include "tst_paintpacer.moc"
