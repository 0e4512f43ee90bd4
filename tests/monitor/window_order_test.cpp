// The real kitchen monitor on a virtual X screen: where the urgent orders stand in both modes, the
// times, ages and colours the cook reads for them, what "Accorpa" merges, and where each mode's
// view stands when the cook switches mode or "Accorpa". Texts are read from the screen by their
// shape: the text drawn by Qt in the monitor's font is compared with the screen's dark pixels.
#include "monitor/window_reading.h"

TEST_F(WindowRoad, UrgentOrdersStandByTheirOwnTimesAndEachViewOpensAtItsEnd) {
    pinAsked = false;
    workFlow = km::KitchenWorkFlow::chinese;
    const std::string urgent = nameOf(km::Colors::deepOrange400), amber = nameOf(km::Colors::amber400),
                      red = nameOf(km::Colors::red400), blue = nameOf(km::Colors::blue400);
    constexpr int kBand = 200;  // the least width of a chinese header's band
    // The time a chinese card shows at its top left, and the age an italian column shows at its top
    // right, among those the cook may read.
    const QFont font = km::Theme::titleMedium();
    const int timeWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("88:88"));
    const auto cardTime = [&](const QImage& s, const QRect& card) {
        return textIn(s, QRect(card.left() + 6, card.top() + 6, 10 + timeWidth + 4, 36), font, timesOf(shop))
            .toStdString();
    };
    const auto columnAge = [&](const QImage& s, const QRect& bar) {
        return textIn(s, columnAgeArea(bar), font, agesOf(shop)).toStdString();
    };
    const auto timeOf = [&](std::size_t n) { return toldOf(createdOf(shop, n)).time.toStdString(); };
    const auto isAgeOf = [&](const std::string& read, std::size_t n) {
        return toldOf(createdOf(shop, n)).ages.contains(QString::fromStdString(read));
    };
    // The first chinese tiles from the left end: each shows one card, or at least one, of the time of
    // the shop's order given and coloured as given; their bands too, where they show whole.
    struct Tile {
        std::size_t order;
        std::string colour;
    };
    const auto expectTiles = [&](const QImage& s, const std::vector<Tile>& expected, bool oneCardEach) {
        const auto tiles = tileCardsOf(s);
        const std::vector<QRect> bands = barsOf(s, kBand);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::vector<QRect>& cards = tiles[i];
            ASSERT_FALSE(cards.empty()) << "tile " << i;
            if (oneCardEach) {
                EXPECT_EQ(cards.size(), 1u) << "tile " << i << ": one dish, not merged";
            }
            EXPECT_EQ(cardTime(s, cards.front()), timeOf(expected[i].order)) << "tile " << i;
            EXPECT_EQ(colourOf(s, cards.front()), expected[i].colour) << "tile " << i;
            if (i < bands.size()) {
                EXPECT_EQ(colourOf(s, bands[i]), expected[i].colour) << "band " << i;
            }
        }
    };
    // A drag of the strip by `dx` from above a band or bar in view, until its handle has moved.
    const auto dragAway = [&](const QImage& s, int least, int dx) {
        const std::vector<QRect> bands = barsOf(s, least);
        const QRect handle = handleOf(s);
        if (bands.empty()) return std::optional<QImage>();
        const QRect from = dx < 0 ? bands.back() : bands.front();
        screen.drag({from.center().x(), from.top() - 40}, {dx, 0});
        return screen.waitFor(
            [&](const QImage& now) { return std::abs(handleOf(now).left() - handle.left()) > 100; });
    };

    // The shop's orders of 24, 17, 11 (urgent), 6 and 2 minutes, one tile for each of their dishes.
    auto shown = toHome(5, kBand);
    ASSERT_TRUE(shown) << "the chinese home screen";
    ASSERT_TRUE(chineseAtLeftEnd(*shown));

    // "Accorpa" switched on in the middle of the strip opens the merged strip at its left end.
    auto dragged = dragAway(*shown, kBand, -700);
    ASSERT_TRUE(dragged) << "the strip dragged to its middle";
    screen.tap(mergeChipOf(*dragged).box.center());
    auto merged =
        screen.waitFor([&](const QImage& s) { return mergeChipOf(s).selected && chineseAtLeftEnd(s); }, 5000);
    ASSERT_TRUE(merged) << "\"Accorpa\" opens the strip at its left end";
    keep(*merged, "order-merged");

    // An urgent order pushed after the switch: its dishes stay on tiles of their own next to those of
    // the older urgent order, with their own time and the colours of their age (0 minutes: blue); the
    // older urgent order's dishes show theirs (11 minutes: amber) and take in none of them.
    shop.pushOrder(0, true);
    const QRect strip(0, 100, kWidth, kHeight - 200);
    shown = screen.waitFor(
        [&](const QImage& s) { return s.copy(strip) != merged->copy(strip) && !tileCardsOf(s)[5].empty(); },
        8000);
    ASSERT_TRUE(shown) << "the dishes of the urgent order after the switch";
    keep(*shown, "order-merged-urgent");
    expectTiles(*shown, {{2, urgent}, {2, amber}, {2, amber}, {5, urgent}, {5, blue}, {5, blue}}, true);

    // "Accorpa" switched off in the middle opens the strip at its left end too.
    dragged = dragAway(*shown, kBand, -700);
    ASSERT_TRUE(dragged) << "the merged strip dragged to its middle";
    screen.tap(mergeChipOf(*dragged).box.center());
    shown = screen.waitFor([&](const QImage& s) { return !mergeChipOf(s).selected && chineseAtLeftEnd(s); },
                           5000);
    ASSERT_TRUE(shown) << "\"Accorpa\" off opens the strip at its left end";

    // Two more urgent orders, of 3 and 20 minutes: at the left end the urgent orders' dishes stand
    // oldest first, those of 20 minutes (red) before those of 11 (amber).
    shop.pushOrder(3, true);
    shown = afterPush(handleOf(*shown), [](const QImage&) { return true; });
    ASSERT_TRUE(shown) << "the urgent order of 3 minutes";
    shop.pushOrder(20, true);
    shown = afterPush(handleOf(*shown), [&](const QImage& s) { return chineseAtLeftEnd(s); });
    ASSERT_TRUE(shown) << "the urgent order of 20 minutes";
    keep(*shown, "order-chinese-urgent");
    expectTiles(*shown, {{7, urgent}, {7, red}, {7, red}, {2, urgent}, {2, amber}}, false);

    // Dragged away from the left end, then switched: the italian strip opens at its right end, where
    // the urgent orders stand oldest first from the right: 20, 11, 3 and 0 minutes.
    dragged = dragAway(*shown, kBand, -700);
    ASSERT_TRUE(dragged) << "the chinese strip dragged to its middle";
    screen.tap(swapButtonOf(*dragged));
    shown = screen.waitFor([&](const QImage& s) { return italianAtRightEnd(s) && barsOf(s).size() >= 4; });
    ASSERT_TRUE(shown) << "the italian strip at its right end";
    keep(*shown, "order-italian-urgent");
    {
        const std::vector<QRect> bars = barsOf(*shown);
        const std::size_t fromRight[] = {7, 2, 6, 5};
        for (std::size_t i = 0; i < 4; ++i) {
            const QRect& bar = bars[bars.size() - 1 - i];
            const std::string age = columnAge(*shown, bar);
            EXPECT_TRUE(isAgeOf(age, fromRight[i]))
                << "column " << i << " from the right reads \"" << age << "\"";
            EXPECT_EQ(colourOf(*shown, bar), urgent) << "column " << i << " from the right";
        }
    }

    // Dragged away from the right end, then switched: the chinese strip opens at its left end again,
    // and the dishes of an urgent order older than all come into view there.
    dragged = dragAway(*shown, 100, 600);
    ASSERT_TRUE(dragged) << "the italian strip dragged to its middle";
    screen.tap(swapButtonOf(*dragged));
    shown =
        screen.waitFor([&](const QImage& s) { return chineseAtLeftEnd(s) && !mergeChipOf(s).box.isNull(); });
    ASSERT_TRUE(shown) << "the chinese strip at its left end again";
    keep(*shown, "order-chinese-again");
    shop.pushOrder(30, true);
    shown = afterPush(handleOf(*shown), [&](const QImage& s) {
        const auto tiles = tileCardsOf(s);
        return chineseAtLeftEnd(s) && !tiles[0].empty() && cardTime(s, tiles[0].front()) == timeOf(8);
    });
    EXPECT_TRUE(shown) << "the oldest urgent order's dishes at the left end, in view";
    if (shown) keep(*shown, "order-chinese-oldest");

    // And back: the italian strip opens at its right end, the oldest urgent order in view there.
    screen.tap(swapButtonOf(screen.shot()));
    shown = screen.waitFor(
        [&](const QImage& s) { return italianAtRightEnd(s) && isAgeOf(columnAge(s, barsOf(s).back()), 8); });
    ASSERT_TRUE(shown) << "the italian strip at its right end again, the oldest urgent order there";
    keep(*shown, "order-italian-again");
}
