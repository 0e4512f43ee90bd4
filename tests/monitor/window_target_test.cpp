// The real kitchen monitor on a virtual X screen: at the right end of the italian strip an urgent
// order that arrives stands among the orders in view and moves the columns beside it by one place,
// so that a touch aimed a moment before at one order's course lands on another's. The status
// dialog names in its title the table, the order and the course it acts on, read here from the
// screen, so that the cook sees where the touch landed before choosing; and what the cook chooses
// goes to the order the title names, whatever arrives behind the dialog meanwhile.
#include "monitor/real_window.h"

namespace {

// The bands of the rows of a dialog's panel that hold dark ink, from its top down to the first row
// that is mostly not the panel's surface (its divider, or its first entry): the title's lines.
std::vector<QRect> titleBandsOf(const QImage& s, const QRect& panel) {
    const QRect inner = panel.adjusted(6, 0, -6, 0);
    const PixelTest surface = near(km::Theme::dialogSurface());
    std::vector<QRect> bands;
    int start = -1;
    for (int y = panel.top() + 2; y <= panel.bottom(); ++y) {
        int other = 0, ink = 0;
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb p = s.pixel(x, y);
            if (!surface(p)) ++other;
            if (qGray(p) < 110) ++ink;
        }
        if (other > inner.width() * 8 / 10) break;
        if (ink > 0 && start < 0) start = y;
        if (ink == 0 && start >= 0) {
            bands.push_back(QRect(inner.left(), start - 3, inner.width(), y - start + 6));
            start = -1;
        }
    }
    return bands;
}

// The title's lines as the cook reads them, joined by " · ": "Seleziona stato" and then what the
// dialog acts on, which is one of the shop's orders by its table, its number and a course.
std::string dialogTitleOf(const QImage& s, const QRect& panel, const DemoShop& shop) {
    QStringList targets;
    const QStringList courses = {QStringLiteral("PORTATA 1"), QStringLiteral("PORTATA 2"),
                                 QStringLiteral("PORTATA 3"), QStringLiteral("PORTATA URGENTE")};
    targets << courses;
    for (const km::KitchenOrder& k : shop.kitchenOrders()) {
        const QString table = QString::fromStdString(*k.order->location->table->descrizione).toUpper();
        const QString order = QStringLiteral("ORDINE ") + QString::fromStdString(*k.order->orderCounter);
        targets << table << order << table + QStringLiteral(" · ") + order;
        for (const QString& course : courses)
            targets << order + QStringLiteral(" · ") + course
                    << table + QStringLiteral(" · ") + order + QStringLiteral(" · ") + course;
    }
    QFont heading = km::Theme::titleLarge();
    heading.setPixelSize(18);
    QStringList lines;
    const std::vector<QRect> bands = titleBandsOf(s, panel);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const QString line = i == 0 ? textIn(s, bands[i], heading, {QStringLiteral("Seleziona stato")})
                                    : textIn(s, bands[i], km::Theme::labelLarge(), targets);
        lines << (line.isEmpty() ? QStringLiteral("?") : line);
    }
    return lines.join(QStringLiteral(" · ")).toStdString();
}

// The round leads of the courses (grey, with start/stop on) within a column's width, top first.
std::vector<QRect> courseLeadsIn(const QImage& s, const QRect& bar) {
    std::vector<QRect> leads = sized(patches(s, km::Theme::grey300(), 6), {34, 34}, {44, 44});
    std::erase_if(leads, [&](const QRect& r) { return r.left() < bar.left() || r.right() > bar.right(); });
    return leads;
}

std::string colourAt(const QImage& s, const QRect& patch) {
    return s.pixelColor(patch.left() + 3, patch.center().y()).name().toStdString();
}

}  // namespace

TEST_F(WindowRoad, AStatusDialogNamesTheOrderTheTouchLandedOn) {
    pinAsked = false;
    const std::string urgent = km::Theme::toQColor(km::Colors::deepOrange400).name().toStdString();
    const std::string old = km::Theme::toQColor(km::Colors::red400).name().toStdString();
    // The shop's five orders: at the right end the urgent one (table 3), then the oldest (24
    // minutes, table 1).
    ASSERT_TRUE(toHome(5, 100)) << "the home screen";
    auto home = screen.heldStill();
    ASSERT_TRUE(home) << "the home screen holds still";
    std::vector<QRect> bars = barsOf(*home);
    ASSERT_GE(bars.size(), 2u);
    const QRect aimedColumn = bars[bars.size() - 2];
    ASSERT_EQ(colourAt(*home, aimedColumn), old) << "the oldest order, second from the right";
    const std::vector<QRect> aimedLeads = courseLeadsIn(*home, aimedColumn);
    ASSERT_FALSE(aimedLeads.empty());
    // The cook aims at its first course's title, "PORTATA 1", right of the course's round lead.
    const QPoint aim(aimedLeads.front().right() + 40, aimedLeads.front().center().y());

    // An urgent order arrives: it stands right of the oldest order, which moves one place left.
    shop.pushOrder(0, true);
    auto moved = afterPush(handleOf(*home), [&](const QImage& s) {
        const std::vector<QRect> now = barsOf(s);
        return now.size() >= 2 && now[now.size() - 2] == aimedColumn && colourAt(s, aimedColumn) == urgent;
    });
    ASSERT_TRUE(moved) << "the urgent order where the oldest stood";
    keep(*moved, "target-moved");
    const std::vector<QRect> landedLeads = courseLeadsIn(*moved, aimedColumn);
    ASSERT_FALSE(landedLeads.empty());
    ASSERT_TRUE(landedLeads.front().top() <= aim.y() && aim.y() <= landedLeads.front().bottom())
        << "a course's title under the finger";

    // The touch lands on the urgent order's course a moment later, once the monitor takes a touch
    // on what came to stand under the finger: its dialog says so.
    const km::KitchenOrder pushed = shop.kitchenOrders().back();
    ASSERT_EQ(*pushed.order->orderCounter, "106");
    const auto still = screen.heldStill();
    ASSERT_TRUE(still) << "the columns hold still";
    ASSERT_EQ(courseLeadsIn(*still, aimedColumn), landedLeads);
    screen.tap(aim);
    const auto landed = dialogOver(*moved, 120, 14, 20, "target-landed");
    ASSERT_TRUE(landed) << "the status dialog";
    EXPECT_EQ(dialogTitleOf(landed->first, landed->second, shop),
              "Seleziona stato · TAVOLO 6 · ORDINE 106 · PORTATA URGENTE");

    // Seen in time: a touch outside closes it and nothing is sent.
    screen.tap({10, kHeight / 2});
    auto closed = screen.waitFor(
        [](const QImage& s) { return around(patches(s, km::Theme::dialogSurface(), 120)).isNull(); });
    ASSERT_TRUE(closed) << "the dialog closed";
    EXPECT_TRUE(server.requests("addOrder").empty());

    // The oldest order's course, one column to the left now: its dialog names it. Another urgent
    // order arrives behind the dialog and moves the columns again; the dialog keeps naming the order
    // it acts on, and the cook's choice goes to that order.
    bars = barsOf(*closed);
    const QRect oldest = bars[bars.size() - 3];
    ASSERT_EQ(colourAt(*closed, oldest), old);
    const std::vector<QRect> oldestLeads = courseLeadsIn(*closed, oldest);
    ASSERT_FALSE(oldestLeads.empty());
    screen.tap({oldestLeads.front().right() + 40, oldestLeads.front().center().y()});
    const auto opened = dialogOver(*closed, 120, 14, 20, "target-oldest");
    ASSERT_TRUE(opened) << "the oldest order's dialog";
    const std::string oldestTitle = "Seleziona stato · TAVOLO 1 · ORDINE 101 · PORTATA 1";
    EXPECT_EQ(dialogTitleOf(opened->first, opened->second, shop), oldestTitle);
    const QRect beforePush = opened->second;
    shop.pushOrder(0, true);
    QRect panel;
    auto behind = screen.waitFor(
        [&](const QImage& s) {
            panel = around(patches(s, km::Theme::dialogSurface(), 120));
            return !panel.isNull() && s.copy(0, 0, kWidth, 100) != opened->first.copy(0, 0, kWidth, 100);
        },
        8000);
    ASSERT_TRUE(behind) << "the columns moved behind the dialog";
    keep(*behind, "target-behind");
    EXPECT_EQ(panel, beforePush);
    EXPECT_EQ(dialogTitleOf(*behind, panel, shop), oldestTitle);

    // "Concluso", on the green of its status.
    const QColor green(0xA5, 0xD6, 0xA7);
    const QRect done = around(patches(*behind, green, 100, panel));
    ASSERT_FALSE(done.isNull()) << "the entry \"Concluso\"";
    screen.tap(done.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests("addOrder").empty(); }, 10000));
    const km::Order sent = km::Order::fromJson(server.requests("addOrder").front().params().at("order"));
    ASSERT_FALSE(sent.corrections.empty());
    for (const auto& [rowId, corrections] : sent.corrections)
        for (const auto& correction : corrections)
            EXPECT_EQ(correction->originalRow.orderId.value_or(""), shop.kitchenOrders().front().order->id)
                << "a correction of the order the title named";
}
