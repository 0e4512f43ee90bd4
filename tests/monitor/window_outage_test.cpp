// The real kitchen monitor on a virtual X screen against a server that freezes, as a stopped
// process does, while the cooks' changes are on their way: each changed dish shows at once that its
// change waits, in the italian mode and in the chinese one; the banner tells the outage once the
// server has been silent past the link's ordinary limit, although the link stays open for the
// answers; once the server runs again the answers come on the same connection, and the signs and
// the banner go.
#include <QElapsedTimer>

#include "monitor/real_window.h"

namespace {

// The pixels of the sign of a waiting change, an arc in the primary colour, within the area.
int waitingSignIn(const QImage& s, const QRect& area) {
    const PixelTest primary = near(km::Theme::primary());
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), kHeight - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), kWidth - 1); ++x)
            if (primary(s.pixel(x, y))) ++count;
    return count;
}

// The banner that tells the link is down, across the top of the screen.
bool offlineBannerShown(const QImage& s) {
    const QRect banner =
        around(patches(s, km::Theme::toQColor(km::Colors::red400), kWidth / 2, QRect(0, 0, kWidth, 150)));
    return !banner.isNull() && banner.top() == 0 && banner.width() >= kWidth - 2;
}

// The cards of the chinese tiles in view, by the waiting colours, left to right, one a tile.
std::vector<QRect> firstCardsOf(const QImage& s) {
    std::vector<QRect> cards;
    for (const QColor& c : kWaitingColours)
        for (const QRect& r :
             sized(patches(s, c, 8, QRect(0, 100, kWidth, kHeight - 200)), {120, 80}, {200, 400}))
            cards.push_back(r);
    std::sort(cards.begin(), cards.end(), [](const QRect& a, const QRect& b) {
        return a.left() != b.left() ? a.left() < b.left() : a.top() < b.top();
    });
    std::vector<QRect> firsts;
    for (const QRect& r : cards)
        if (firsts.empty() || r.left() > firsts.back().right()) firsts.push_back(r);
    return firsts;
}

}  // namespace

TEST_F(WindowRoad, AFrozenServerShowsEachWaitingChangeAtOnceAndTheBannerPastTheOrdinaryLimit) {
    pinAsked = false;
    // The server calls "ping" every second (the demo server every two), so that the monitor's
    // silence detector runs.
    server.pingEvery(1000);
    ASSERT_TRUE(toHome(5, 100)) << "the home screen";
    // Once it holds still for longer than the monitor refuses a touch on a view that moved.
    auto home = screen.heldStill();
    ASSERT_TRUE(home) << "the home screen holds still";
    EXPECT_FALSE(offlineBannerShown(*home));
    // The urgent order at the right end, and its first dish, left of its quantity pill. Below the
    // column the mode button, in the primary colour too, stands apart.
    const QRect column = barsOf(*home).back();
    const QRect inColumn(column.left(), 0, column.width(), kHeight - 130);
    const QColor pill = km::Theme::toQColor(km::StatusColors::primaryContainer);
    std::vector<QRect> pills = sized(patches(*home, pill, 6, inColumn), {60, 26}, {84, 38});
    ASSERT_FALSE(pills.empty()) << "a pending dish of the urgent order";
    ASSERT_EQ(waitingSignIn(*home, inColumn), 0);

    // The server stops; a moment later the cook starts the dish. Its change reaches the server,
    // which says nothing: the dish shows at once that its change waits, and no banner yet.
    server.freeze();
    QElapsedTimer frozen;
    frozen.start();
    screen.tap({pills.front().left() - 60, pills.front().center().y()});
    // Counted among the frames that wait, of which the monitor's answer to a ping sent just before
    // the freeze may be one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingRequests("addOrder") == 1; }, 10000))
        << "the change reached the server";
    auto waiting =
        screen.waitFor([&](const QImage& s) { return waitingSignIn(s, inColumn) > 20; }, 5000, false);
    EXPECT_TRUE(waiting) << "the dish shows that its change waits";
    if (waiting) {
        keep(*waiting, "outage-italian-waiting");
        EXPECT_FALSE(offlineBannerShown(*waiting)) << "a short silence says nothing";
    }

    // Silent past the link's ordinary limit: the banner, although the link stays open for the
    // change's answer. The dish still waits.
    auto told = screen.waitFor(offlineBannerShown, 25000, false);
    ASSERT_TRUE(told) << "the banner while the change waits";
    EXPECT_GE(frozen.elapsed(), 9000) << "not before the ordinary limit";
    keep(*told, "outage-italian-banner");
    EXPECT_GT(waitingSignIn(*told, inColumn), 20) << "the dish waits under the banner";

    // In the chinese mode the dish's card shows the same wait, under the banner; a second change,
    // made there, waits with it.
    screen.tap(swapButtonOf(*told));
    std::vector<QRect> cards;
    auto chinese = screen.waitFor(
        [&](const QImage& s) {
            cards = firstCardsOf(s);
            return offlineBannerShown(s) && cards.size() >= 2 && waitingSignIn(s, cards[0]) > 20;
        },
        8000, false);
    ASSERT_TRUE(chinese) << "the chinese mode, the dish's card waiting";
    keep(*chinese, "outage-chinese");
    // The second tile's card once the new strip holds still (the first card's sign turns).
    auto still = screen.heldStill(firstCardsOf);
    ASSERT_TRUE(still) << "the chinese strip holds still";
    cards = firstCardsOf(*still);
    ASSERT_GE(cards.size(), 2u);
    EXPECT_EQ(waitingSignIn(screen.shot(), cards[1]), 0);
    screen.tap(cards[1].center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingRequests("addOrder") == 2; }, 10000))
        << "the second change reached the server";
    auto both = screen.waitFor([&](const QImage& s) { return waitingSignIn(s, cards[1]) > 20; }, 5000, false);
    ASSERT_TRUE(both) << "the second card waits too";
    keep(*both, "outage-chinese-waiting");
    EXPECT_GT(waitingSignIn(*both, cards[0]), 20);
    EXPECT_TRUE(offlineBannerShown(*both));

    // The server runs again: it answers both changes on the connection that stayed open and is heard
    // again; the banner and the signs go.
    server.resume();
    auto resumed = screen.waitFor(
        [&](const QImage& s) {
            const std::vector<QRect> now = firstCardsOf(s);
            return !offlineBannerShown(s) && now.size() >= 2 && waitingSignIn(s, now[0]) == 0 &&
                   waitingSignIn(s, now[1]) == 0;
        },
        10000, false);
    ASSERT_TRUE(resumed) << "no banner and no waiting dish once the server is heard";
    keep(*resumed, "outage-resumed");
    EXPECT_EQ(server.connectionCount(), 1) << "the link stayed open";
    EXPECT_EQ(server.requests("addOrder").size(), 2u) << "each change sent once";
}
