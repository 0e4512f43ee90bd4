#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "monitor/widgets/drag_scroll.h"
#include "monitor/window_finger.h"

namespace {

// A strip of wide buttons that scrolls sideways; its first button holds a list that scrolls down.
struct Strip {
    Strip() {
        outer.resize(400, 300);
        outer.setWidgetResizable(true);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        for (int i = 0; i < 6; ++i) {
            auto* button = new QPushButton(QString::number(i));
            button->setFixedSize(300, 250);
            QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
            layout->addWidget(button);
            buttons.push_back(button);
        }
        inner = new QScrollArea;
        inner->setFixedSize(200, 250);
        inner->setWidgetResizable(true);
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        for (int i = 0; i < 10; ++i) {
            auto* item = new QPushButton(QString::number(i));
            item->setFixedHeight(80);
            QObject::connect(item, &QPushButton::clicked, [this] { ++clicks; });
            column->addWidget(item);
        }
        inner->setWidget(list);
        layout->insertWidget(0, inner);
        outer.setWidget(row);
        km::DragScroll::enable(&outer);
        km::DragScroll::enable(inner);
        outer.show();
        QCoreApplication::processEvents();
    }
    // A press on the widget, moves by the steps, and a release where the last move ended; the
    // finger's place on the screen does not follow the content as it scrolls.
    static void drag(QWidget* on, QPoint from, std::vector<QPoint> steps) {
        const QPoint origin = on->mapToGlobal(QPoint(0, 0));
        const auto send = [on, origin](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(at), QPointF(origin + at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(on, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        QPoint at = from;
        for (QPoint step : steps) send(QEvent::MouseMove, at += step, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    QScrollArea outer;
    QScrollArea* inner;
    std::vector<QPushButton*> buttons;
    int clicks = 0;
};

TEST(DragScroll, ADragScrollsTheAreaThatCanMoveThatWayAndTouchesNothing) {
    Strip s;
    QScrollBar* across = s.outer.horizontalScrollBar();
    QScrollBar* down = s.inner->verticalScrollBar();
    ASSERT_GT(across->maximum(), 300);
    ASSERT_GT(down->maximum(), 200);

    // A touch that stays within a few pixels is the button's.
    Strip::drag(s.buttons[0], {150, 100}, {{km::DragScroll::kThreshold - 2, 0}});
    EXPECT_EQ(s.clicks, 1);
    EXPECT_EQ(across->value(), 0);

    // Sideways on a button: the strip moves with the finger and the button takes no click.
    Strip::drag(s.buttons[0], {250, 100}, {{-20, 2}, {-100, 0}, {-80, 0}});
    EXPECT_EQ(across->value(), 200);
    EXPECT_EQ(s.clicks, 1);
    EXPECT_FALSE(s.buttons[0]->isDown());

    // Back past the start: the strip stops at its end.
    Strip::drag(s.buttons[0], {100, 100}, {{20, 0}, {600, 0}});
    EXPECT_EQ(across->value(), 0);

    // Down inside the list: the list moves, the strip stays.
    QWidget* item = s.inner->widget()->findChildren<QPushButton*>().front();
    Strip::drag(item, {50, 40}, {{0, -30}, {0, -90}});
    EXPECT_EQ(down->value(), 120);
    EXPECT_EQ(across->value(), 0);
    // Sideways inside the list, which cannot move that way: the strip moves.
    Strip::drag(item, {150, 40}, {{-50, 0}});
    EXPECT_EQ(across->value(), 50);
    EXPECT_EQ(down->value(), 120);
    EXPECT_EQ(s.clicks, 1);

    // Down on a button of the strip, which cannot move that way: the press stays the button's.
    Strip::drag(s.buttons[1], {150, 20}, {{0, 40}});
    EXPECT_EQ(s.clicks, 2);
}

// The view under the finger drawn anew halfway through a drag (a redraw, a push): the drag lasts
// until the finger lifts.
TEST(DragScroll, ADragLastsUntilTheFingerLiftsWhateverIsDrawnAnewUnderIt) {
    QWidget window;
    window.resize(400, 300);
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 400, 300);
    area->setWidgetResizable(true);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    const auto button = [&](int at) {
        auto* b = new QPushButton(QStringLiteral("tile"));
        b->setFixedSize(300, 250);
        layout->insertWidget(at, b);
        return b;
    };
    for (int i = 0; i < 4; ++i) button(i);
    area->setWidget(row);
    km::DragScroll::enable(area);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScrollBar* across = area->horizontalScrollBar();
    km::test::Finger finger(window);

    for (const bool beforeTheDragBegins : {false, true}) {
        SCOPED_TRACE(beforeTheDragBegins ? "drawn anew before the drag began" : "drawn anew during the drag");
        across->setValue(0);
        const QPoint from(200, 100);
        finger.down(from);
        if (!beforeTheDragBegins) finger.moveTo(from + QPoint(-40, 0));
        delete layout->itemAt(0)->widget();
        button(0);
        QCoreApplication::processEvents();
        finger.moveTo(from + QPoint(-100, 0));
        finger.moveTo(from + QPoint(-150, 0));
        finger.up(from + QPoint(-150, 0));
        EXPECT_EQ(across->value(), 150);
    }
}

}  // namespace
