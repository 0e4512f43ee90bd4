// One touch is one step on what the finger went down on: a second press on the same thing soon
// after the first, or a press on what just moved there, does nothing; a drag is not affected.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "monitor/widgets/drag_scroll.h"
#include "monitor/widgets/touch_guard.h"
#include "monitor/window_finger.h"

namespace {

// The monitor's other offscreen tests build their views and touch them at once, faster than any
// cook: for them moves void no touch. The tests of the guard set the pause themselves.
class TouchesOnMovedViewsCount : public ::testing::Environment {
  public:
    void SetUp() override { km::TouchGuard::settings().movedMs = 0; }
};
[[maybe_unused]] const auto* const kTouchesOnMovedViewsCount =
    ::testing::AddGlobalTestEnvironment(new TouchesOnMovedViewsCount);

// A view that counts the touches it takes, marked as showing `key`.
class TapCounter : public QWidget {
  public:
    TapCounter(const QString& key, QWidget* parent) : QWidget(parent) {
        setFixedSize(100, 80);
        km::TouchGuard::mark(this, key);
    }
    int taps = 0;

  protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (rect().contains(e->position().toPoint())) ++taps;
    }
};

// Six views side by side in a strip that a window 450 wide shows in part, under the guard's pauses
// on a clock of the test's own.
class TouchGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kept = km::TouchGuard::settings();
        km::TouchGuard::Settings& s = km::TouchGuard::settings();
        s.movedMs = 500;
        s.settleMs = 5;
        ++cases;
        s.clock = [] { return now; };
        window.resize(450, 100);
        area = new QScrollArea(&window);
        area->setGeometry(0, 0, 450, 100);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* strip = new QWidget;
        row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (int i = 0; i < 6; ++i) add(i, QStringLiteral("v%1").arg(i));
        row->addStretch(1);
        area->setWidget(strip);
        km::DragScroll::enable(area);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The guard looks once the views of the case before have gone, under the pause it had then.
        QTest::qWait(2 * kept.settleMs);
        settle();
        // The views have stood where they are for a while.
        now += 1000;
    }
    void TearDown() override { km::TouchGuard::settings() = kept; }

    // A view of the thing `name` of this case (the guard still knows those of the cases before).
    TapCounter* add(int index, const QString& name) {
        auto* view = new TapCounter(QStringLiteral("%1-%2").arg(cases).arg(name), area->widget());
        row->insertWidget(index, view);
        return view;
    }
    // Lets the layouts run and the guard look at where things stand once they have settled.
    static void settle() { QTest::qWait(5 * km::TouchGuard::settings().settleMs); }
    // The view standing at the point of the window.
    TapCounter* at(QPoint point) { return dynamic_cast<TapCounter*>(window.childAt(point)); }

    km::TouchGuard::Settings kept;
    inline static std::int64_t now = 1'000'000;
    inline static int cases = 0;
    QWidget window;
    QScrollArea* area = nullptr;
    QHBoxLayout* row = nullptr;
    km::test::Finger finger{window};
};

TEST_F(TouchGuardTest, ASecondPressOnTheSameThingSoonAfterTheFirstIsTheSameTouch) {
    const QPoint second(150, 40);
    TapCounter* view = at(second);
    ASSERT_NE(view, nullptr);
    const int first = finger.time();
    finger.tap(second);
    EXPECT_EQ(view->taps, 1);
    // A bounce 180 ms later, which the platform makes a double click.
    finger.setTime(first + 180);
    finger.tap(second);
    EXPECT_EQ(view->taps, 1);
    // Another thing at once: its own touch.
    finger.setTime(first + 230);
    finger.tap({250, 40});
    EXPECT_EQ(at({250, 40})->taps, 1);

    // Drawn anew for the same thing, the view is the same thing.
    delete view;
    auto* again = add(1, QStringLiteral("v1"));
    settle();
    ASSERT_EQ(at(second), again);
    finger.setTime(first + 399);
    finger.tap(second);
    EXPECT_EQ(again->taps, 0) << "within 400 ms of the first touch";
    finger.setTime(first + 400);
    finger.tap(second);
    EXPECT_EQ(again->taps, 1) << "a deliberate touch after that";
}

TEST_F(TouchGuardTest, APressOnWhatMovedThereDoesNothingForAWhileAndStillDrags) {
    const QPoint first(50, 40), second(150, 40);
    TapCounter* v0 = at(first);
    TapCounter* v1 = at(second);
    // A view comes at the front: every view moves one place on.
    auto* arrived = add(0, QStringLiteral("new"));
    settle();
    ASSERT_EQ(at(first), arrived);
    ASSERT_EQ(at(second), v0);
    finger.tap(second);
    EXPECT_EQ(v0->taps, 0) << "moved there";
    finger.tap(first);
    EXPECT_EQ(arrived->taps, 0) << "come where another stood";
    now += 499;
    finger.tap(second);
    EXPECT_EQ(v0->taps, 0);
    now += 1;
    finger.tap(second);
    finger.tap(first);
    EXPECT_EQ(v0->taps, 1) << "500 ms after the move";
    EXPECT_EQ(arrived->taps, 1);

    // A drag from a view that just moved moves the strip and touches nothing.
    add(0, QStringLiteral("newer"));
    settle();
    QScrollBar* bar = area->horizontalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    const int taps = v1->taps + v0->taps + arrived->taps;
    finger.drag(second, {-120, 0});
    EXPECT_EQ(bar->value(), 120);
    EXPECT_EQ(v1->taps + v0->taps + arrived->taps, taps) << "the drag took no touch";
    now += 500;
    settle();

    // What the finger's own drag moved acts at once.
    finger.drag(second, {-60, 0});
    settle();
    TapCounter* under = at(second);
    ASSERT_NE(under, nullptr);
    const int before = under->taps;
    finger.tap(second);
    EXPECT_EQ(under->taps, before + 1);
}

// A touch that opens a view over the finger (a dialog): the bounce of that touch, on the new view,
// takes nothing in it; a touch once the cook has seen it does.
TEST_F(TouchGuardTest, AViewThatOpensUnderTheFingerTakesNothingFromTheBounce) {
    const QPoint second(150, 40);
    TapCounter* opener = at(second);
    ASSERT_NE(opener, nullptr);
    TapCounter* opened = nullptr;
    const auto open = [&] {
        if (opened || opener->taps == 0) return;
        opened = new TapCounter(QStringLiteral("dialog"), &window);
        opened->setGeometry(100, 0, 200, 100);
        km::TouchGuard::markNew(opened);
        opened->show();
    };
    const int first = finger.time();
    finger.tap(second);
    open();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(at(second), opened);
    finger.setTime(first + 180);
    finger.tap(second);
    EXPECT_EQ(opened->taps, 0) << "the bounce";
    settle();
    finger.tap(second);
    EXPECT_EQ(opened->taps, 0) << "just opened";
    now += 500;
    finger.tap(second);
    EXPECT_EQ(opened->taps, 1);
}

}  // namespace
