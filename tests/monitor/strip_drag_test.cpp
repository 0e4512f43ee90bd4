// A finger on the strips of both display modes, through the window as the platform hands its
// input on: a drag from any place of a column or tile moves the strip (or the list inside it) that
// can move that way, and a tap still acts on what it touched.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "monitor/chinese/chinese_mode.h"
#include "monitor/chinese/chinese_tile.h"
#include "monitor/dialog_route.h"
#include "monitor/italian/italian_mode.h"
#include "monitor/italian/italian_product_tile.h"
#include "monitor/italian/kitchen_tile_fixture.h"
#include "monitor/theme.h"
#include "monitor/widgets/drag_scroll.h"
#include "monitor/window_finger.h"

using km::ChineseMode;
using km::DialogRoute;
using km::ItalianMode;
using km::KitchenOrder;
using km::KitchenOrderGroup;
using km::OrderRow;
using km::ProductTypes;
using km::test::Finger;

namespace {

class StripDrag : public km::test::KitchenTileTest {
  protected:
    void SetUp() override {
        KitchenTileTest::SetUp();
        window.resize(900, 600);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override {
        // A touch that waits for a dialog ends once the dialog has gone.
        while (DialogRoute* route = DialogRoute::top()) delete route;
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KitchenTileTest::TearDown();
    }
    void show(QWidget* mode) {
        window.layout()->addWidget(mode);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    // The visible widget of the type and name nearest to the middle of the window.
    template <typename T>
    T* shown(const char* name = nullptr) {
        T* best = nullptr;
        int bestDistance = 0;
        for (T* w : window.findChildren<T*>(name ? QString::fromLatin1(name) : QString())) {
            if (!w->isVisible() || w->visibleRegion().boundingRect() != w->rect()) continue;
            const int distance =
                (w->mapTo(&window, w->rect().center()) - window.rect().center()).manhattanLength();
            if (!best || distance < bestDistance) {
                best = w;
                bestDistance = distance;
            }
        }
        return best;
    }
    // A kitchen order with a table in a room, whose one course holds `count` rows.
    static KitchenOrder kitchenOrder(int n, int count) {
        std::vector<OrderRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(row(ProductTypes::Product, "PIZZA " + std::to_string(i)));
        KitchenOrder k =
            kitchenOrderAt(std::move(rows), km::DateTime::nowUtc().addMicroseconds(-60'000'000LL * n), 1,
                           std::to_string(100 + n));
        k.id = "k" + std::to_string(n);
        auto& location = *k.order->location;
        location.room.emplace().description = "Sala";
        location.table.emplace().descrizione = "t" + std::to_string(n);
        return k;
    }
    static KitchenOrderGroup dish(int n, const char* status) {
        KitchenOrderGroup g;
        g.id = "g" + std::to_string(n);
        g.description = "PIZZA " + std::to_string(n);
        OrderRow r = row(ProductTypes::Product, g.description, 1, status);
        r.id = "r" + std::to_string(n);
        g.quantity = 1;
        g.createdAt = km::DateTime::nowLocal().addMicroseconds(-60'000'000LL * n);
        g.rows = {r};
        return g;
    }

    QWidget window;
};

// Six orders in a window that holds three: the strip opens at its right end, on the oldest. The
// newest order, at the left end, has one row (space below its course); the others have twenty
// (their course lists scroll down).
TEST_F(StripDrag, ItalianStripMovesFromEveryPlaceOfAColumn) {
    std::vector<KitchenOrder> orders;
    for (int n = 0; n < 6; ++n) orders.push_back(kitchenOrder(n, n == 0 ? 1 : 20));
    auto* mode = new ItalianMode(orders);
    show(mode);
    QScrollBar* strip = mode->horizontalScrollBar();
    ASSERT_GT(strip->maximum(), 400);
    ASSERT_EQ(strip->value(), strip->maximum());
    Finger finger(window);

    const auto column = [&](const char* counter) -> QWidget* {
        for (auto* label : window.findChildren<QLabel*>("counter"))
            if (label->text() == QString("ORDINE ") + counter) return label->parentWidget()->parentWidget();
        return nullptr;
    };
    QWidget* long_ = column("104");
    ASSERT_NE(long_, nullptr);
    const auto part = [&](QWidget* in, const char* name) {
        QWidget* w = in->findChild<QWidget*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    };
    struct Case {
        const char* place;
        std::function<QPoint()> point;
    };
    const auto middleOf = [&](QWidget* w) { return finger.at(w, w->rect().center()); };
    const Case cases[] = {
        {"time", [&] { return middleOf(part(long_, "time")); }},
        {"waiting time", [&] { return middleOf(part(long_, "elapsed")); }},
        {"table", [&] { return middleOf(part(long_, "table")); }},
        {"order counter", [&] { return middleOf(part(long_, "counter")); }},
        {"waiting-time bar", [&] { return middleOf(part(long_, "bar")); }},
        {"course title", [&] { return middleOf(part(long_, "courseTitle")); }},
        {"row", [&] { return middleOf(long_->findChild<km::ItalianProductTile*>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        strip->setValue(strip->maximum());
        // Towards the newer orders at the left, then back from the same place of the column.
        finger.drag(c.point(), {150, 8});
        EXPECT_EQ(strip->value(), strip->maximum() - 150);
        finger.drag(c.point(), {-100, -4});
        EXPECT_EQ(strip->value(), strip->maximum() - 50);
        EXPECT_EQ(DialogRoute::top(), nullptr) << "a drag touches nothing";
    }

    // The space below the single course of the newest order, at the left end.
    strip->setValue(0);
    QCoreApplication::processEvents();
    QWidget* short_ = column("100");
    ASSERT_NE(short_, nullptr);
    auto* body = short_->findChild<QScrollArea*>();
    const QPoint below = finger.at(body, {body->width() / 2, body->height() - 40});
    ASSERT_EQ(window.childAt(below)->objectName(), QString()) << "empty space, not a row";
    finger.drag(below, {-120, 0});
    EXPECT_EQ(strip->value(), strip->minimum() + 120);

    // Down on a row of a long course: its list moves and the strip stays.
    strip->setValue(strip->maximum());
    QCoreApplication::processEvents();
    QScrollBar* list = long_->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(list->maximum(), 200);
    const QPoint onRow = middleOf(long_->findChild<km::ItalianProductTile*>());
    finger.drag(onRow, {3, -160});
    EXPECT_EQ(list->value(), 160);
    EXPECT_EQ(strip->value(), strip->maximum());
}

// A tap still acts on what it touched, also right after a drag, and a drag begun soon after a tap
// (which the platform gives as a double click) still drags.
TEST_F(StripDrag, ATapActsAndTheDragBeforeItDoesNot) {
    std::vector<KitchenOrder> orders;
    for (int n = 0; n < 6; ++n) orders.push_back(kitchenOrder(n, 2));
    auto* mode = new ItalianMode(orders);
    show(mode);
    QScrollBar* strip = mode->horizontalScrollBar();
    Finger finger(window);
    auto* title = shown<QLabel>("courseTitle");
    ASSERT_NE(title, nullptr);
    const QPoint on = finger.at(title, title->rect().center());

    finger.drag(on, {-60, 0});
    EXPECT_EQ(DialogRoute::top(), nullptr);
    const int dragged = strip->value();
    finger.tap(on);
    auto* dialog = DialogRoute::top(QStringLiteral("WorkingStatusAction"));
    ASSERT_NE(dialog, nullptr) << "the course action asks for the status";
    dialog->dismiss();
    QCoreApplication::processEvents();

    // A drag from the header soon after a tap on it.
    auto* time = shown<QLabel>("time");
    const QPoint header = finger.at(time, time->rect().center());
    finger.tap(header);
    finger.soon();
    finger.drag(header, {80, 0});
    EXPECT_EQ(strip->value(), dragged - 80);
    EXPECT_EQ(DialogRoute::top(), nullptr);
}

TEST_F(StripDrag, ChineseStripMovesFromEveryPlaceOfATile) {
    std::vector<KitchenOrderGroup> groups;
    for (int n = 0; n < 8; ++n) groups.push_back(dish(n, "stopped"));
    auto* mode = new ChineseMode(groups);
    show(mode);
    mode->actionBar()->chip(QStringLiteral("Pronto"))->click();
    QCoreApplication::processEvents();
    QScrollBar* strip = mode->findChild<QScrollArea*>(QStringLiteral("chineseStrip"))->horizontalScrollBar();
    ASSERT_GT(strip->maximum(), 300);
    ASSERT_EQ(strip->value(), 0);
    Finger finger(window);

    struct Case {
        const char* place;
        std::function<QPoint()> point;
    };
    const auto middleOf = [&](QWidget* w) { return finger.at(w, w->rect().center()); };
    const Case cases[] = {
        {"tile header", [&] { return middleOf(shown<km::ChineseTileHeader>()); }},
        {"dish description", [&] { return middleOf(shown<QWidget>("description")); }},
        {"row card", [&] { return middleOf(shown<km::TouchCard>("rowCard")); }},
        {"space below the cards",
         [&] {
             auto* body = shown<km::ChineseTileBody>();
             return finger.at(body, {body->width() / 2, body->height() - 30});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        strip->setValue(0);
        QCoreApplication::processEvents();
        const QPoint from = c.point();
        finger.drag(from, {-200, 6});
        EXPECT_EQ(strip->value(), 200);
        EXPECT_EQ(DialogRoute::top(), nullptr) << "a drag touches nothing";
    }

    // A tap on a card after a drag asks for the row's status.
    auto* card = shown<km::TouchCard>("rowCard");
    finger.tap(middleOf(card));
    ASSERT_NE(DialogRoute::top(QStringLiteral("WorkingStatusAction")), nullptr);
}

// The strip's scroll bar along the bottom edge stays in reach of a finger: its handle shows and a
// drag on it moves the strip, with the filter chips shown and at the strip's left end, where the
// handle of a long strip is shorter than the button at the bottom left is wide.
TEST_F(StripDrag, TheStripsScrollBarTakesAFingerBesideTheChipsAndTheButton) {
    struct Case {
        const char* name;
        int orders;
        bool chips;
        bool atLeftEnd;
        const char* shot;
    };
    const Case cases[] = {
        {"chips shown", 12, true, false, "chips"},
        {"chips shown, at the left end", 12, true, true, "chips-left-end"},
        {"button alone, a long strip at its left end", 80, false, true, "button-left-end"},
    };
    const auto drag = [](QSize screen, const Case& c) {
        QWidget window;
        window.resize(screen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        std::vector<KitchenOrder> orders;
        for (int n = 0; n < c.orders; ++n) orders.push_back(kitchenOrder(n, 2));
        auto* mode = new ItalianMode(orders);
        layout->addWidget(mode);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        Finger finger(window);
        if (c.chips) {
            auto* info = mode->findChild<QAbstractButton*>("infoButton");
            finger.tap(finger.at(info, info->rect().center()));
            ASSERT_TRUE(mode->chipsShown());
        }
        QScrollBar* strip = mode->horizontalScrollBar();
        ASSERT_GT(strip->maximum(), strip->minimum());
        if (c.atLeftEnd) strip->setValue(strip->minimum());
        QCoreApplication::processEvents();
        const int from = strip->value();

        // The handle, read from the screen along its bottom edge.
        const QImage shot = window.grab().toImage();
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        shot.save(QStringLiteral("/tmp/shots/italian-strip-bar-%1-%2.png").arg(c.shot).arg(screen.width()));
        int left = -1, right = -1;
        const int y = shot.height() - 7;
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == km::Theme::outline()) {
                if (left < 0) left = x;
                right = x;
            }
        ASSERT_GE(left, 0) << "the handle shows";
        ASSERT_GE(right - left, 40);
        const QPoint handle((left + right) / 2, y);
        const int by = c.atLeftEnd ? 150 : -150;
        finger.drag(handle, {by, 0});
        QCoreApplication::processEvents();
        EXPECT_NE(strip->value(), from) << "a drag on the handle moves the strip";
        EXPECT_EQ(strip->value() > from, by > 0) << "the way the finger went";
        EXPECT_EQ(DialogRoute::top(), nullptr) << "and touches nothing";
    };
    for (const QSize screen : {QSize(1366, 768), QSize(1024, 768)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(screen.width()) + " " + c.name);
            drag(screen, c);
        }
}

}  // namespace
