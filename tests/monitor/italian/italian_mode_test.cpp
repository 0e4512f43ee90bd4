#include <algorithm>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <map>
#include <memory>
#include <set>

#include "kitchen_tile_fixture.h"
#include "monitor/dialog_route.h"
#include "monitor/event_watch.h"
#include "monitor/functions_ui.h"
#include "monitor/home/display_mode_views.h"
#include "monitor/italian/italian_mode.h"
#include "monitor/italian/italian_product_tile.h"
#include "monitor/theme.h"
#include "monitor/widgets/custom_text_button.h"
#include "monitor/widgets/notice_strip.h"
#include "monitor/widgets/quantity_block.h"
#include "monitor/widgets/wrapped_label.h"

using km::DateTime;
using km::ItalianMode;
using km::KitchenBlock;
using km::KitchenOrder;
using km::OrderRow;
using km::ProductTypes;

namespace {

class ItalianModeTest : public km::test::KitchenTileTest {
  protected:
    // A kitchen order of `id` created at hh:mm today (local time), with one course of the rows.
    static KitchenOrder order(const char* id, int hour, int minute, std::vector<OrderRow> rows) {
        const QDateTime at(QDate::currentDate(), QTime(hour, minute));
        KitchenOrder k =
            kitchenOrderAt(std::move(rows),
                           DateTime::fromMicrosecondsSinceEpoch(at.toMSecsSinceEpoch() * 1000, true), 1, id);
        k.id = id;
        return k;
    }
    // The orders as the orders container gives them to the view, shared.
    static km::DisplayModeViews::Orders shared(std::initializer_list<KitchenOrder> orders) {
        km::DisplayModeViews::Orders out;
        for (const KitchenOrder& k : orders) out.push_back(std::make_shared<const KitchenOrder>(k));
        return out;
    }
    static std::vector<OrderRow> rows(std::initializer_list<const char*> statuses) {
        std::vector<OrderRow> out;
        for (const char* s : statuses) out.push_back(row(ProductTypes::Product, "PIZZA", 1, s));
        return out;
    }
    static void click(ItalianMode& mode, const char* name) {
        auto* button = mode.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void shoot(QWidget& view, const char* name) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        view.grab().save(QString("/tmp/shots/%1.png").arg(name));
    }
};

using Ids = std::vector<std::string>;

// The screens of the kitchens the columns are read on.
constexpr QSize kScreens[] = {{1366, 768}, {1024, 768}};

// The column of the order counted `counter`.
QWidget* columnOf(ItalianMode& mode, const QString& counter) {
    for (auto* label : mode.findChildren<QLabel*>("counter"))
        if (label->text() == QStringLiteral("ORDINE ") + counter)
            for (QWidget* w = label; w; w = w->parentWidget())
                if (w->objectName() == QStringLiteral("orderColumn")) return w;
    return nullptr;
}

// The title of the dish named `name` in the column.
km::WrappedLabel* titleOf(QWidget* column, const QString& name) {
    for (auto* title : column->findChildren<km::WrappedLabel*>("title"))
        if (title->text() == name) return title;
    return nullptr;
}

TEST_F(ItalianModeTest, EveryOrderShowsUnderOneFilter) {
    OrderRow bar = row(ProductTypes::Product, "BIRRA", 1, "pending");
    bar.item->stampante = std::vector<std::string>{"bar"};
    std::vector<KitchenOrder> orders = {
        order("todo", 12, 0, rows({"pending", "stopped"})),
        order("started", 12, 1, rows({"started", "delivered"})),
        order("ready", 12, 2, rows({"stopped", "delivered"})),
        order("given", 12, 3, rows({"delivered", "delivered"})),
        order("elsewhere", 12, 4, {bar}),
    };
    ItalianMode mode(orders);
    mode.resize(1200, 700);
    mode.show();
    EXPECT_EQ(mode.selectedFilter(), "pending");
    EXPECT_FALSE(mode.chipsShown());
    EXPECT_FALSE(mode.findChild<QAbstractButton*>("chip-pending")->isVisible());
    EXPECT_EQ(mode.shownOrderIds(), (Ids{"started", "todo"}));

    click(mode, "infoButton");
    EXPECT_TRUE(mode.chipsShown());
    const struct {
        const char* chip;
        const char* filter;
        Ids shown;
    } cases[] = {
        {"chip-stopped", "stopped", {"ready"}},
        {"chip-delivered", "delivered", {"elsewhere", "given"}},
        {"chip-delivered", "delivered", {"elsewhere", "given"}},  // the selected chip stays selected
        {"chip-pending", "pending", {"started", "todo"}},
    };
    for (const auto& c : cases) {
        click(mode, c.chip);
        EXPECT_EQ(mode.selectedFilter(), c.filter) << c.chip;
        EXPECT_EQ(mode.shownOrderIds(), c.shown) << c.chip;
        for (const char* chip : {"chip-pending", "chip-stopped", "chip-delivered"})
            EXPECT_EQ(mode.findChild<QAbstractButton*>(chip)->isChecked(), std::string(chip) == c.chip)
                << chip;
    }
    click(mode, "infoButton");
    EXPECT_FALSE(mode.chipsShown());
}

TEST_F(ItalianModeTest, NewestAtTheLeftAndTheViewOpensAtTheRightEnd) {
    const std::vector<KitchenOrder> orders = {
        order("a", 12, 0, rows({"pending"})),
        order("c", 12, 10, rows({"pending"})),
        order("b", 12, 5, rows({"pending"})),
    };
    // Three columns in a window that holds two: the strip overflows.
    ItalianMode mode(orders);
    mode.resize(2 * ItalianMode::kColumnWidth + 100, 700);
    mode.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(mode.shownOrderIds(), (Ids{"c", "b", "a"}));
    QScrollBar* bar = mode.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    QStringList times;
    for (auto* column : mode.findChildren<QWidget*>("orderColumn"))
        times << column->findChild<QLabel*>("time")->text();
    EXPECT_EQ(times, (QStringList{"12:10", "12:05", "12:00"}));
    shoot(mode, "italian-mode-overflow");

    // A fresh list keeps the view where the cook left it, counted from the right end: a newer
    // order comes in at the left and the columns in view stay in view.
    bar->setValue(bar->maximum() - 50);
    QTest::mouseClick(mode.findChild<QAbstractButton*>("infoButton"), Qt::LeftButton);
    std::vector<KitchenOrder> more = orders;
    more.push_back(order("d", 12, 20, rows({"pending"})));
    mode.setOrders(more);
    QCoreApplication::processEvents();
    EXPECT_EQ(mode.shownOrderIds(), (Ids{"d", "c", "b", "a"}));
    EXPECT_EQ(bar->value(), bar->maximum() - 50);
    EXPECT_TRUE(mode.chipsShown());
    EXPECT_EQ(mode.selectedFilter(), "pending");
}

TEST_F(ItalianModeTest, FewColumnsSitAtTheRightEdge) {
    // A column with everything its header and courses can show.
    KitchenOrder rich = order("b", 12, 5, rows({"pending"}));
    rich.busyPlaces = 4;
    auto& location = *rich.order->location;
    location.room.emplace().description = "Veranda";
    location.table.emplace().descrizione = "t12";
    location.deliveryInformations.emplace().address.emplace().firstName = "mario";
    OrderRow pizza = row(ProductTypes::Product, "MARGHERITA", 2);
    pizza.block = -1;
    pizza.child = std::vector<OrderRow>{row(ProductTypes::Variant, "BUFALA", 1, "pending", 1)};
    OrderRow done = row(ProductTypes::Product, "LASAGNA", 1, "stopped");
    done.block = -1;
    done.kmWorkingStatus.finishedQuantity = 1;
    rich.order->child.push_back(pizza);
    rich.order->child.push_back(done);
    KitchenBlock urgent;
    urgent.block = -1;
    urgent.rows = {pizza, done};
    urgent.status = "pending";
    rich.blocks.insert(rich.blocks.begin(), urgent);

    ItalianMode mode({order("a", 12, 0, rows({"pending"})), rich});
    mode.resize(1400, 600);
    mode.show();
    QCoreApplication::processEvents();
    const auto columns = mode.findChildren<QWidget*>("orderColumn");
    ASSERT_EQ(columns.size(), 2);
    QWidget* strip = mode.findChild<QWidget*>("columns");
    EXPECT_EQ(columns[1]->geometry().right() + 1, strip->width());
    EXPECT_EQ(columns[0]->geometry().right() + 1, columns[1]->x());
    // Below the strip kept clear for the home screen's banner.
    EXPECT_EQ(columns[0]->y(), km::kNoticeStripHeight);
    EXPECT_EQ(columns[0]->width(), ItalianMode::kColumnWidth);
    EXPECT_EQ(mode.horizontalScrollBar()->maximum(), 0);
    QTest::mouseClick(mode.findChild<QAbstractButton*>("infoButton"), Qt::LeftButton);
    shoot(mode, "italian-mode");
    shoot(*columns[0], "italian-column");
}

TEST_F(ItalianModeTest, KeepsTheColumnsOfUnchangedOrdersAndBuildsOnlyThoseNearTheView) {
    std::vector<KitchenOrder> orders;
    for (int n = 0; n < 40; ++n)
        orders.push_back(order(("o" + std::to_string(n)).c_str(), 10, n, rows({"pending"})));
    ItalianMode mode(orders);
    mode.resize(4 * ItalianMode::kColumnWidth, 600);
    mode.show();
    QCoreApplication::processEvents();
    // The columns from left to right, and whether each shows its order (what is let go is hidden
    // at once and deleted once the event is over).
    const auto columns = [&mode] {
        QList<QWidget*> list;
        for (auto* column : mode.findChildren<QWidget*>("orderColumn"))
            if (column->isVisibleTo(&mode)) list.push_back(column);
        std::sort(list.begin(), list.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        return list;
    };
    const auto built = [](QWidget* column) {
        auto* time = column->findChild<QLabel*>("time");
        return time && time->isVisibleTo(column);
    };

    // The view opens at the right end, on the oldest orders: those within a few screens are built.
    ASSERT_EQ(columns().size(), 40);
    EXPECT_TRUE(built(columns().back()));
    EXPECT_FALSE(built(columns().front()));
    // Scrolled to the left end, the newest are built and the far ones let go.
    mode.horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(built(columns().front()));
    EXPECT_FALSE(built(columns().back()));
    EXPECT_EQ(columns().front()->findChild<QLabel*>("time")->text(), "10:39");

    // A fresh list keeps the columns of the orders it holds unchanged; a changed order is shown anew.
    QWidget* changing = columns()[0];
    QWidget* unchanged = columns()[1];
    std::vector<KitchenOrder> next = orders;
    next.back().revision = km::nextKitchenRevision();  // the newest order, at the left
    next.back().order->child.front().quantity = 3;
    mode.setOrders(next);
    QCoreApplication::processEvents();
    const auto after = columns();
    ASSERT_EQ(after.size(), 40);
    EXPECT_TRUE(after.contains(unchanged));
    EXPECT_FALSE(after.contains(changing));
    EXPECT_EQ(after[1], unchanged);
    // The new column stands where the old one stood, shown with its order.
    EXPECT_TRUE(after[0]->isVisible());
    EXPECT_EQ(after[0]->geometry(), changing->geometry());
    ASSERT_TRUE(built(after[0]));
    EXPECT_TRUE(after[0]->findChild<QLabel*>("time")->isVisible());
}

TEST_F(ItalianModeTest, CopiesOfOneOrderEachKeepAColumn) {
    // Two orders made from one record share its revision.
    KitchenOrder a = order("a", 12, 0, rows({"pending"}));
    KitchenOrder b = a;
    b.id = "b";
    ItalianMode mode({a, b});
    mode.resize(1200, 600);
    mode.show();
    for (int pass = 0; pass < 2; ++pass) {
        mode.setOrders({a, b});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(mode.findChildren<QWidget*>("orderColumn").size(), 2) << pass;
        EXPECT_EQ(mode.shownOrderIds(), (Ids{"a", "b"})) << pass;
    }
}

// A newer order comes in at the left, outside the view: the columns in view are neither moved nor
// painted again. A pushed change to an order in view is painted at once, in its column's place.
TEST_F(ItalianModeTest, ANewerOrderLeavesTheColumnsInViewAsTheyStandAndAChangeInViewIsPainted) {
    std::vector<KitchenOrder> orders;
    for (int n = 0; n < 12; ++n)
        orders.push_back(order(("o" + std::to_string(n)).c_str(), 10, n, rows({"pending"})));
    ItalianMode mode(orders);
    mode.resize(3 * ItalianMode::kColumnWidth, 600);
    mode.show();
    QCoreApplication::processEvents();
    QWidget* viewport = mode.findChild<QScrollArea*>("strip")->viewport();
    const auto inView = [&] {
        std::map<QWidget*, QRect> shown;
        for (QWidget* column : mode.findChildren<QWidget*>("orderColumn")) {
            if (!column->isVisibleTo(&mode)) continue;  // let go, and deleted once the event is over
            const QRect at(column->mapTo(viewport, QPoint()), column->size());
            if (at.intersects(viewport->rect())) shown[column] = at;
        }
        return shown;
    };
    const auto paintedWithin = [](const km::test::EventWatch& watch, QWidget* column) {
        return std::any_of(watch.painted.begin(), watch.painted.end(), [column](QObject* o) {
            auto* w = qobject_cast<QWidget*>(o);
            return w && (w == column || column->isAncestorOf(w));
        });
    };
    // The events a change posts, each pass delivering those posted before it.
    const auto settle = [] {
        for (int pass = 0; pass < 8; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    const std::map<QWidget*, QRect> before = inView();
    ASSERT_EQ(before.size(), 3u);
    {
        km::test::EventWatch watch;
        qApp->installEventFilter(&watch);
        orders.push_back(order("newest", 11, 0, rows({"pending"})));
        mode.setOrders(orders);
        settle();
        qApp->removeEventFilter(&watch);
        EXPECT_EQ(inView(), before);
        for (const auto& [column, at] : before) {
            EXPECT_FALSE(watch.moved.contains(column));
            EXPECT_FALSE(paintedWithin(watch, column));
        }
    }
    // The oldest order, at the right end, changes: its column is built anew where it stood, and
    // painted.
    QWidget* oldest = std::max_element(before.begin(), before.end(), [](const auto& a, const auto& b) {
                          return a.second.x() < b.second.x();
                      })->first;
    orders.front().revision = km::nextKitchenRevision();
    orders.front().order->child.front().quantity = 3;
    {
        km::test::EventWatch watch;
        qApp->installEventFilter(&watch);
        mode.setOrders(orders);
        settle();
        qApp->removeEventFilter(&watch);
        const std::map<QWidget*, QRect> after = inView();
        ASSERT_EQ(after.size(), 3u);
        EXPECT_FALSE(after.contains(oldest));
        const auto changed = std::max_element(after.begin(), after.end(), [](const auto& a, const auto& b) {
            return a.second.x() < b.second.x();
        });
        EXPECT_EQ(changed->second, before.at(oldest));
        EXPECT_EQ(changed->first->findChild<QLabel*>("time")->text(), "10:00");
        EXPECT_TRUE(paintedWithin(watch, changed->first));
    }
    // Scrolled to the left end, the newest order stands first, the strip's margin from the view's
    // left edge.
    QScrollBar* bar = mode.horizontalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    const std::map<QWidget*, QRect> left = inView();
    const auto first = std::min_element(
        left.begin(), left.end(), [](const auto& a, const auto& b) { return a.second.x() < b.second.x(); });
    ASSERT_NE(first, left.end());
    EXPECT_EQ(first->second.x(), 16);
    EXPECT_EQ(first->first->findChild<QLabel*>("time")->text(), "11:00");
}

// The scroll bar's handle stands where the view stands along the strip: at the right end where
// the view opens, at the left end once scrolled there.
TEST_F(ItalianModeTest, TheScrollBarHandleShowsWhereTheViewIs) {
    std::vector<KitchenOrder> orders;
    for (int n = 0; n < 8; ++n)
        orders.push_back(order(("o" + std::to_string(n)).c_str(), 10, n, rows({"pending"})));
    ItalianMode mode(orders);
    mode.resize(3 * ItalianMode::kColumnWidth, 600);
    mode.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = mode.horizontalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum());
    // The columns of the handle's colour across the middle of the bar.
    const auto handle = [bar] {
        const QImage picture = bar->grab().toImage();
        int first = -1, last = -1;
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, picture.height() / 2) == km::Theme::outline()) {
                if (first < 0) first = x;
                last = x;
            }
        return std::pair{first, last};
    };
    const int length = bar->width() * bar->pageStep() / (bar->maximum() - bar->minimum() + bar->pageStep());
    auto [first, last] = handle();
    EXPECT_NEAR(last, bar->width() - 1, 2);
    EXPECT_NEAR(last - first + 1, length, 3);
    bar->setValue(0);
    std::tie(first, last) = handle();
    EXPECT_NEAR(first, 0, 2);
    EXPECT_NEAR(last - first + 1, length, 3);
}

// A dialog dims the orders behind it and lets them show through.
TEST_F(ItalianModeTest, ADialogStandsOverTheOrdersInTheWindow) {
    ItalianMode mode({order("a", 12, 0, rows({"pending", "stopped"})), order("b", 12, 5, rows({"pending"}))});
    mode.resize(1000, 600);
    mode.show();
    QCoreApplication::processEvents();
    const QImage before = mode.grab().toImage();
    auto alert = km::Functions::showAlert(&mode, QStringLiteral("Sala piena"));
    auto* route = km::DialogRoute::top();
    ASSERT_NE(route, nullptr);
    EXPECT_FALSE(route->isWindow());
    QCoreApplication::processEvents();
    const QImage after = mode.grab().toImage();
    // Every pixel outside the dialog's panel is the one behind it under the barrier.
    const QRect panel = route->content()->geometry();
    const double keep = 1.0 - km::Theme::barrier().alphaF();
    int compared = 0, light = 0;
    for (int y = 0; y < before.height(); y += 7)
        for (int x = 0; x < before.width(); x += 7) {
            if (panel.contains(x, y)) continue;
            const QColor was = before.pixelColor(x, y), is = after.pixelColor(x, y);
            ASSERT_NEAR(is.red(), was.red() * keep, 2) << x << "," << y;
            ASSERT_NEAR(is.green(), was.green() * keep, 2) << x << "," << y;
            ASSERT_NEAR(is.blue(), was.blue() * keep, 2) << x << "," << y;
            ++compared;
            if (is.lightness() > 60) ++light;
        }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(light, compared / 2) << "the orders show through, the screen is not black";
    shoot(mode, "italian-mode-alert");
    route->findChild<km::CustomTextButton*>()->click();
    for (int i = 0; i < 3 && !alert.isReady(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(alert.isReady());
}

TEST_F(ItalianModeTest, IsTheApplicationsItalianView) {
    km::DisplayModeViews::reset();
    const km::DisplayModeViews& views = km::DisplayModeViews::current();
    std::unique_ptr<QWidget> view(views.makeItalian(shared({order("a", 12, 0, rows({"pending"}))}), nullptr));
    auto* mode = dynamic_cast<ItalianMode*>(view.get());
    ASSERT_NE(mode, nullptr);
    mode->selectFilter("stopped");
    views.setOrders(mode,
                    shared({order("a", 12, 0, rows({"stopped"})), order("b", 12, 5, rows({"pending"}))}));
    EXPECT_EQ(mode->selectedFilter(), "stopped");
    EXPECT_EQ(mode->shownOrderIds(), (Ids{"a"}));
}

}  // namespace

namespace {

TEST_F(ItalianModeTest, ColumnsInViewKeepTheirPlaceWhenOrdersComeAndGoOutsideIt) {
    // Ten orders from 12:00 (o0, at the right end) to 12:09 (o9, at the left end).
    std::vector<KitchenOrder> orders;
    for (int n = 0; n < 10; ++n)
        orders.push_back(order(("o" + std::to_string(n)).c_str(), 12, n, rows({"pending"})));
    struct Case {
        const char* name;
        std::function<void(std::vector<KitchenOrder>&)> change;
    };
    const Case cases[] = {
        // An urgent order counts as older than every other: it stands at the right end.
        {"an urgent order at the right end",
         [](auto& o) { o.push_back(order("urgent", 11, 0, rows({"pending"}))); }},
        {"the oldest order done",
         [](auto& o) { o[0].order->child[0].kmWorkingStatus.setWorkingStatus("stopped"); }},
        {"two old orders done", [](auto& o) { o.erase(o.begin(), o.begin() + 2); }},
        {"a new order at the left end",
         [](auto& o) { o.push_back(order("new", 12, 30, rows({"pending"}))); }},
        {"the newest order done", [](auto& o) { o.pop_back(); }},
    };
    QWidget window;
    window.resize(1200, 700);
    ItalianMode mode(orders, &window);
    mode.setGeometry(0, 0, 3 * ItalianMode::kColumnWidth + 100, 650);
    window.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = mode.horizontalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum());
    // Where each built column stands in the window, by its order counter.
    const auto places = [&mode, &window] {
        QCoreApplication::processEvents();
        std::map<QString, QPoint> at;
        for (QWidget* column : mode.findChildren<QWidget*>("orderColumn"))
            if (auto* counter = column->findChild<QLabel*>("counter"); counter && column->isVisible())
                at[counter->text()] = column->mapTo(&window, QPoint());
        return at;
    };
    for (const Case& c : cases) {
        mode.setOrders(orders);
        QCoreApplication::processEvents();
        // The view in the middle of the strip, on o6 to o4.
        bar->setValue(bar->maximum() - 4 * ItalianMode::kColumnWidth);
        const auto before = places();
        std::vector<KitchenOrder> next = orders;
        c.change(next);
        mode.setOrders(next);
        const auto after = places();
        for (const char* counter : {"ORDINE o4", "ORDINE o5", "ORDINE o6"}) {
            ASSERT_TRUE(before.count(counter) && after.count(counter)) << c.name << " " << counter;
            EXPECT_EQ(after.at(counter), before.at(counter)) << c.name << " " << counter;
        }
    }
    // Opened anew, the strip stands at its right end, the urgent order in view.
    std::vector<KitchenOrder> withUrgent = orders;
    withUrgent.push_back(order("urgent", 11, 0, rows({"pending"})));
    ItalianMode fresh(withUrgent, &window);
    fresh.setGeometry(0, 0, 3 * ItalianMode::kColumnWidth + 100, 650);
    fresh.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(fresh.horizontalScrollBar()->value(), fresh.horizontalScrollBar()->maximum());
    EXPECT_EQ(fresh.shownOrderIds().back(), "urgent");
}

}  // namespace

namespace {

// A quantity of three digits or more shows every digit in its pill, read from the screen: one that
// fits keeps the pill's 72 and its font; a longer one is drawn smaller or widens the pill, which
// stays in the column beside the dish's name.
TEST_F(ItalianModeTest, EveryDigitOfAQuantityShowsInItsPill) {
    struct Case {
        std::int64_t done, quantity;
        const char* text;
        bool fits;
    };
    const Case cases[] = {
        {1, 2, "1 / 2", true},
        {99, 100, "99 / 100", false},
        {119, 120, "119 / 120", false},
        {9999, 10000, "9999 / 10000", false},
    };
    std::vector<OrderRow> dishes;
    for (const Case& c : cases) {
        OrderRow r = row(ProductTypes::Product, "PIZZA", c.quantity);
        r.kmWorkingStatus.finishedQuantity = c.done;
        dishes.push_back(r);
    }
    for (const QSize screen : kScreens) {
        SCOPED_TRACE(screen.width());
        ItalianMode mode({order("a", 12, 0, dishes)});
        mode.resize(screen);
        mode.show();
        QCoreApplication::processEvents();
        QWidget* column = columnOf(mode, "a");
        ASSERT_NE(column, nullptr);
        const QImage shot = mode.grab().toImage();
        shoot(mode, screen.width() == 1366 ? "italian-pill-quantities-1366" : "italian-pill-quantities-1024");
        const auto pills = column->findChildren<km::ItalianOrderTileTrailing*>("pill");
        ASSERT_EQ(pills.size(), std::size(cases));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            const auto pill = std::find_if(pills.begin(), pills.end(), [&](km::ItalianOrderTileTrailing* p) {
                auto* block = p->findChild<km::BlockText*>();
                return block && block->text() == QString::fromUtf8(c.text);
            });
            ASSERT_NE(pill, pills.end());
            auto* block = (*pill)->findChild<km::BlockText*>();
            const bool sameFont = block->textFont().pixelSize() == km::Theme::titleMedium().pixelSize();
            if (c.fits) {
                EXPECT_EQ((*pill)->width(), 72);
                EXPECT_TRUE(sameFont);
            } else {
                EXPECT_TRUE((*pill)->width() > 72 || !sameFont) << "a smaller font or a wider pill";
            }
            EXPECT_GE((*pill)->width(), 72);
            EXPECT_EQ((*pill)->height(), 32);
            EXPECT_GE(block->textFont().pixelSize(), 14) << "no smaller than the stopwatch's";

            // The ink of the digits, on the screen: all of the text's width, clear of the pill's ends.
            const QRect at((*pill)->mapTo(&mode, QPoint()), (*pill)->size());
            int left = -1, right = -1;
            for (int x = at.left(); x <= at.right(); ++x)
                for (int y = at.top(); y <= at.bottom(); ++y)
                    if (shot.pixelColor(x, y).lightness() < 110) {
                        if (left < 0) left = x;
                        right = x;
                        break;
                    }
            ASSERT_GE(left, 0) << "the quantity is drawn";
            EXPECT_GE(left - at.left(), 4) << "no digit cut at the pill's left end";
            EXPECT_GE(at.right() - right, 4) << "no digit cut at the pill's right end";
            const QFontMetrics metrics(block->textFont());
            EXPECT_GE(right - left + 1, metrics.tightBoundingRect(block->text()).width() - 2)
                << "every digit";

            // In the column, beside the dish's name.
            const QRect inColumn((*pill)->mapTo(column, QPoint()), (*pill)->size());
            EXPECT_LE(inColumn.right(), column->width() - 1);
            QWidget* tile = (*pill)->parentWidget();
            auto* title = tile->findChild<km::WrappedLabel*>("title");
            ASSERT_NE(title, nullptr);
            EXPECT_LE(title->mapTo(column, QPoint(title->width(), 0)).x(), inColumn.left());
        }
    }
}

// A word breaks only where it is wider than the whole line it has: beside the started dish's wide
// stopwatch a name that takes the line's room is drawn smaller, down to the body's size, and stays
// whole; one too wide beside it even then takes the whole line, in the largest size it fits, with the
// stopwatch under it at the right; one wider than the whole line breaks at the body's size beside it.
// A name that fits keeps the title's size.
TEST_F(ItalianModeTest, ADishNameIsDrawnSmallerBesideTheStopwatchBeforeAnyWordBreaks) {
    useMonitor(true, false);
    struct Case {
        const char* name;
        const char* status;
        // The lines the name takes, "|" between them; empty: the name breaks inside its word.
        const char* lines;
        bool smaller;
        // The pill stands under the name.
        bool under;
    };
    const Case cases[] = {
        {"CAPRICCIOSA", "started", "CAPRICCIOSA", true, false},
        {"CAPRICCIOSA", "pending", "CAPRICCIOSA", false, false},
        {"MARGHERITA", "started", "MARGHERITA", false, false},
        {"QUATTRO STAGIONI", "started", "QUATTRO |STAGIONI", false, false},
        {"FRITTURA DI CALAMARI", "started", "FRITTURA DI |CALAMARI", false, false},
        {"CHEESEBURGER", "started", "CHEESEBURGER", false, true},
        {"CHEESEBURGER", "pending", "CHEESEBURGER", false, false},
        {"CHATEAUBRIAND", "started", "CHATEAUBRIAND", false, true},
        {"CHATEAUBRIAND DI MANZO", "started", "CHATEAUBRIAND DI MANZO", false, true},
        {"PRECIPITEVOLISSIMEVOLMENTE", "started", "PRECIPITEVOLISSIMEVOLMENTE", true, true},
        {"SUPERCALIFRAGILISTICHESPIRALIDOSO", "started", "", true, false},
    };
    std::vector<OrderRow> dishes;
    for (const Case& c : cases) dishes.push_back(row(ProductTypes::Product, c.name, 1, c.status));
    for (const QSize screen : {QSize(1280, 800), QSize(1024, 768)}) {
        ItalianMode mode({order("pizze", 12, 0, dishes)});
        mode.resize(screen);
        mode.show();
        QCoreApplication::processEvents();
        shoot(mode, screen.width() == 1280 ? "italian-stopwatch-names-1280" : "italian-stopwatch-names-1024");
        const auto titles = mode.findChildren<km::WrappedLabel*>("title");
        ASSERT_EQ(titles.size(), std::size(cases));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            const std::string where =
                c.name + std::string(" ") + c.status + " at " + std::to_string(screen.width());
            km::WrappedLabel* title = titles[qsizetype(i)];
            ASSERT_EQ(title->text(), QString::fromUtf8(c.name)) << where;
            const QStringList lines = title->lines(title->width());
            const QFont shown = title->shownFont(title->width());
            if (*c.lines) {
                EXPECT_EQ(lines.join(QLatin1Char('|')).toStdString(), c.lines) << where;
            } else {
                EXPECT_GE(lines.size(), 2) << where;
                EXPECT_EQ(shown.pixelSize(), km::Theme::bodyMedium().pixelSize()) << where;
            }
            EXPECT_EQ(lines.join(QString()), title->text()) << where << ": every letter";
            if (c.smaller) {
                EXPECT_LT(shown.pixelSize(), km::Theme::titleMedium().pixelSize()) << where;
                EXPECT_GE(shown.pixelSize(), km::Theme::bodyMedium().pixelSize()) << where;
            } else {
                EXPECT_EQ(shown, title->font()) << where;
            }
            for (const QString& line : lines)
                EXPECT_LE(QFontMetrics(shown).horizontalAdvance(line.trimmed()), title->width()) << where;
            EXPECT_GE(title->height(), title->heightForWidth(title->width())) << where << ": every line";
            // Beside its pill or over it, inside the column.
            auto* pill = title->parentWidget()->findChild<km::ItalianOrderTileTrailing*>("pill");
            ASSERT_NE(pill, nullptr) << where;
            const QRect name(title->mapTo(&mode, QPoint()), title->size());
            const QRect trail(pill->mapTo(&mode, QPoint()), pill->size());
            if (c.under) {
                EXPECT_GT(trail.top(), name.bottom()) << where;
                EXPECT_EQ(trail.right(), name.right()) << where << ": the pill at the line's right";
            } else {
                EXPECT_LT(name.right(), trail.left()) << where;
                EXPECT_TRUE(trail.top() >= name.top() - 8 && trail.bottom() <= name.bottom() + 8 &&
                            std::abs(trail.center().y() - name.center().y()) <= 1)
                    << where << ": the pill centred beside the name";
            }
        }
    }
}

// A dish name that fits the column keeps its words whole when the column's list outgrows the column
// and shows its scroll bar: the same lines, drawn the same, as in a column without one. Start/stop
// on and the dishes started, so that their pills are the wide stopwatches.
TEST_F(ItalianModeTest, AScrollBarNeverBreaksAWordThatFitsTheColumn) {
    useMonitor(true, false);
    const QString names[] = {QStringLiteral("MARGHERITA"), QStringLiteral("FRITTURA DI CALAMARI")};
    std::vector<OrderRow> few;
    for (const QString& name : names)
        few.push_back(row(ProductTypes::Product, name.toStdString(), 1, "started"));
    std::vector<OrderRow> many = few;
    for (int n = 0; n < 20; ++n) many.push_back(row(ProductTypes::Product, "PIZZA " + std::to_string(n)));
    for (const QSize screen : kScreens) {
        SCOPED_TRACE(screen.width());
        ItalianMode mode({order("few", 12, 0, few), order("many", 12, 5, many)});
        mode.resize(screen);
        mode.show();
        QCoreApplication::processEvents();
        shoot(mode,
              screen.width() == 1366 ? "italian-scroll-bar-words-1366" : "italian-scroll-bar-words-1024");
        QWidget* plain = columnOf(mode, "few");
        QWidget* scrolled = columnOf(mode, "many");
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(scrolled, nullptr);
        QScrollBar* bar = scrolled->findChild<QScrollArea*>()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the long list scrolls";
        ASSERT_TRUE(bar->isVisible()) << "and shows its bar";
        EXPECT_FALSE(plain->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            km::WrappedLabel* whole = titleOf(plain, name);
            km::WrappedLabel* beside = titleOf(scrolled, name);
            ASSERT_NE(whole, nullptr);
            ASSERT_NE(beside, nullptr);
            EXPECT_EQ(beside->width(), whole->width()) << "the column's whole text width";
            const QStringList lines = beside->lines(beside->width());
            EXPECT_EQ(lines.join(QLatin1Char('|')).toStdString(),
                      whole->lines(whole->width()).join(QLatin1Char('|')).toStdString());
            // Each word that fits the line stands whole on one.
            QStringList words;
            for (const QString& line : lines) words += line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& word : name.split(QLatin1Char(' ')))
                if (beside->fontMetrics().horizontalAdvance(word) <= beside->width()) {
                    EXPECT_TRUE(words.contains(word))
                        << word.toStdString() << " broken: " << lines.join(QLatin1Char('|')).toStdString();
                }
            EXPECT_TRUE(beside->grab().toImage() == whole->grab().toImage()) << "drawn the same";
        }
        // The bar is its handle: where the screen shows no handle, the right end of a pill takes the
        // touch.
        const QRect edge(bar->mapTo(&mode, QPoint()), bar->size());
        const QImage shot = mode.grab().toImage();
        const auto handleAt = [&](int y) {
            for (int x = edge.left(); x <= edge.right(); ++x)
                if (shot.pixelColor(x, y) == km::Theme::outline()) return true;
            return false;
        };
        int beyondHandle = 0;
        for (auto* pill : scrolled->findChildren<km::ItalianOrderTileTrailing*>("pill")) {
            const QPoint end = pill->mapTo(&mode, QPoint(pill->width() - 2, pill->height() / 2));
            if (!edge.contains(end) || !pill->isVisible() || handleAt(end.y())) continue;
            QWidget* under = mode.childAt(end);
            EXPECT_TRUE(under == pill || pill->isAncestorOf(under))
                << (under ? under->metaObject()->className() : "nothing");
            ++beyondHandle;
        }
        EXPECT_GT(beyondHandle, 0);
    }
}

}  // namespace
