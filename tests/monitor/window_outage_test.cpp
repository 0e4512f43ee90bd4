// The real kitchen monitor on a virtual X screen against a server that freezes, as a stopped
// process does, while the cooks' changes are on their way: each changed dish shows at once that its
// change waits, in the italian mode and in the chinese one; the banner tells the outage once the
// server has been silent past the link's ordinary limit, although the link stays open for the
// answers; once the server runs again the answers come on the same connection, and the signs and
// the banner go. The banner lies over a strip kept for it and moves no dish a finger is on its way to.
#include <array>
#include <set>

#include <QElapsedTimer>

#include "model/orders/order_information.h"
#include "monitor/app.h"
#include "monitor/window_reading.h"

namespace {

// The pixels of the sign of a waiting change, an arc in the primary colour, within the area.
int waitingSignIn(const QImage& s, const QRect& area) {
    const PixelTest primary = near(km::Theme::primary());
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), s.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), s.width() - 1); ++x)
            if (primary(s.pixel(x, y))) ++count;
    return count;
}

// The banner that tells the link is down, across the top of the window the picture shows; null
// when there is none.
QRect bannerOf(const QImage& s) {
    const QRect banner = around(
        patches(s, km::Theme::toQColor(km::Colors::red400), s.width() / 2, QRect(0, 0, s.width(), 150)));
    return !banner.isNull() && banner.top() == 0 && banner.width() >= s.width() - 2 ? banner : QRect();
}
bool offlineBannerShown(const QImage& s) {
    return !bannerOf(s).isNull();
}

// The cards of the chinese tiles in view, by the waiting colours, left to right, one a tile.
std::vector<QRect> firstCardsOf(const QImage& s) {
    std::vector<QRect> cards;
    for (const QColor& c : kWaitingColours)
        for (const QRect& r :
             sized(patches(s, c, 8, QRect(0, 100, s.width(), s.height() - 200)), {120, 80}, {200, 400}))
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

namespace {

// The places of what a finger touches or a cook reads in the window the picture shows: the bars of
// the italian headers and the bands of the chinese ones, the pills of the pending dishes, the chinese
// cards, and the round buttons at the bottom.
std::vector<std::array<int, 4>> placesOf(const QImage& s) {
    std::vector<QRect> found = barsOf(s);
    for (const QRect& r : pendingPills(s)) found.push_back(r);
    for (const QRect& r : firstCardsOf(s)) found.push_back(r);
    for (const QRect& r :
         sized(patches(s, km::Theme::primary(), 20, QRect(0, s.height() - 120, s.width(), 120)), {40, 40},
               {64, 64}))
        found.push_back(r);
    // Left, top, width and height, as a failure prints them.
    std::vector<std::array<int, 4>> places;
    for (const QRect& r : found) places.push_back({r.left(), r.top(), r.width(), r.height()});
    return places;
}

// Where a finger touches the first three dishes in view: on the name of a pending dish of an italian
// column wholly in view, left of its pill; in the middle of a chinese card wholly in view.
std::vector<QPoint> dishesOf(const QImage& s, bool italian) {
    std::vector<QPoint> dishes;
    if (italian) {
        std::vector<QRect> columns = barsOf(s);
        std::erase_if(columns, [](const QRect& r) { return r.width() != 280; });
        for (const QRect& pill : pendingPills(s))
            if (std::any_of(columns.begin(), columns.end(), [&](const QRect& c) {
                    return pill.left() >= c.left() && pill.right() <= c.right() && pill.top() > c.bottom();
                }))
                dishes.push_back({pill.left() - 60, pill.center().y()});
    } else {
        for (const QRect& card : firstCardsOf(s))
            if (card.left() > 0 && card.right() < s.width() - 1) dishes.push_back(card.center());
    }
    if (dishes.size() > 3) dishes.resize(3);
    return dishes;
}

// The pixels that are not the background's in the area of the picture.
int drawnIn(const QImage& s, const QRect& area) {
    const QRgb background = s.pixel(s.width() / 2, 0);
    int drawn = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), s.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), s.width() - 1); ++x)
            if (s.pixel(x, y) != background) ++drawn;
    return drawn;
}

}  // namespace

// A server silent past the link's limit while the cooks' changes wait, and heard again: the banner
// comes and goes over the strip kept for it across the top and moves nothing, in both modes, at
// 1280x800 and 1024x768. A touch aimed at a dish where it stood before the banner came (or went),
// landing just before, at once and a moment after, acts on that dish: the row of its change is the
// row that a touch there changed while the screen stood still.
TEST_F(WindowRoad, TheBannerMovesNoDishAFingerIsOnItsWayTo) {
    pinAsked = false;
    server.pingEvery(1000);
    // The server takes each change and sends nothing back: the dishes stay as they are.
    server.answer("addOrder", km::test::PosAnswer::withResult(km::OrderInformation{}.toJson()));
    ASSERT_TRUE(toHome(5, 100)) << "the home screen";
    const auto addOrders = [&] {
        return server.requests("addOrder").size() + server.waitingRequests("addOrder");
    };
    constexpr std::size_t kNone = std::size_t(-1);
    // Each touch on a dish: when it came, and the index of its change among the server's, where it
    // made one; the touch made on the same dish while the screen stood still.
    struct Touch {
        std::string when;
        QPoint at;
        std::size_t change = kNone;
        std::size_t aimedLike = kNone;
    };
    std::vector<Touch> touches;
    const auto touch = [&](QPoint at, const std::string& when, std::size_t aimedLike) {
        const std::size_t before = addOrders();
        screen.tap(at);
        const bool took = QTest::qWaitFor([&] { return addOrders() > before; }, 3000);
        EXPECT_TRUE(took) << when << ": the touch at " << at.x() << "," << at.y() << " did nothing";
        touches.push_back({when, at, took ? before : kNone, aimedLike});
        return touches.size() - 1;
    };
    // The row that a change of the server's changed.
    const auto rowOf = [&](std::size_t change) {
        const std::vector<km::test::PosFrame> changes = server.requests("addOrder");
        std::string row;
        if (change < changes.size()) correctionTypes(changes[change], &row);
        return row;
    };
    // The touches made while the screen stood still changed each its own dish.
    const auto expectEachItsOwn = [&](const std::vector<std::size_t>& made) {
        std::set<std::string> rows;
        for (const std::size_t t : made) rows.insert(rowOf(touches[t].change));
        EXPECT_EQ(rows.size(), made.size()) << "each dish its own";
    };
    const int movedMs = km::TouchGuard::settings().movedMs;
    const int sameTouchMs = km::TouchGuard::settings().sameTouchMs;
    bool italian = true;

    // One outage at the window's size: the banner comes in the mode on show and goes in the other.
    const auto outage = [&](QSize size) {
        const QRect window(QPoint(), size);
        const auto inWindow = [window](const QImage& s) { return s.copy(window); };
        const auto still = [&]() -> std::optional<QImage> {
            auto s = screen.heldStill([&](const QImage& shown) { return placesOf(inWindow(shown)); });
            if (!s) return std::nullopt;
            return inWindow(*s);
        };
        const auto name = [&](const char* state) {
            return std::string("banner-") + (italian ? "italian-" : "chinese-") +
                   std::to_string(size.width()) + "x" + std::to_string(size.height()) + "-" + state;
        };
        // The banner hides nothing that shows without it, and nothing moved for it.
        const auto expectOnlyTheBanner = [&](const QImage& without, const QImage& with) {
            const QRect banner = bannerOf(with);
            ASSERT_FALSE(banner.isNull());
            EXPECT_EQ(drawnIn(without, banner), 0) << "the banner hides what shows there";
            EXPECT_EQ(placesOf(with), placesOf(without)) << "nothing moved";
        };
        SCOPED_TRACE(name(""));

        auto calm = still();
        ASSERT_TRUE(calm) << "the screen holds still";
        ASSERT_FALSE(offlineBannerShown(*calm));
        keep(*calm, name("without").c_str());
        const std::vector<QPoint> dishes = dishesOf(*calm, italian);
        ASSERT_EQ(dishes.size(), 3u);
        // The server stops; a touch on each dish makes a change that waits for its answer and keeps
        // the link open.
        server.freeze();
        QElapsedTimer frozen;
        frozen.start();
        std::vector<std::size_t> still1;
        for (const QPoint d : dishes) still1.push_back(touch(d, "while the screen stands still", kNone));
        // From shortly before the banner can come, a finger on its way to each dish in turn, aimed
        // where it stood without the banner: touches just before it, at once when it shows and a
        // moment later.
        QTest::qWait(std::max(0, 9000 - int(frozen.elapsed())));
        std::optional<QImage> told;
        std::size_t next = 0;
        for (; !told && frozen.elapsed() < 25000; ++next) {
            touch(dishes[next % 3], "just before the banner came", still1[next % 3]);
            told =
                screen.waitFor([&](const QImage& s) { return offlineBannerShown(inWindow(s)); }, 500, false);
        }
        ASSERT_TRUE(told) << "the banner while the changes wait";
        touch(dishes[next % 3], "at once when the banner came", still1[next % 3]);
        ++next;
        QTest::qWait(movedMs + 200);
        touch(dishes[next % 3], "a moment after the banner came", still1[next % 3]);
        auto shown = still();
        ASSERT_TRUE(shown);
        keep(*shown, name("with").c_str());
        expectOnlyTheBanner(*calm, *shown);

        // The other mode, under the banner; a touch on each of its dishes once it stands still.
        screen.tap(swapButtonOf(*shown));
        italian = !italian;
        ASSERT_TRUE(screen.waitFor(
            [&](const QImage& s) {
                const QImage w = inWindow(s);
                return offlineBannerShown(w) && dishesOf(w, italian).size() == 3 &&
                       (italian ? firstCardsOf(w).empty() : !firstCardsOf(w).empty());
            },
            8000, false))
            << "the other mode";
        auto other = still();
        ASSERT_TRUE(other);
        keep(*other, name("with").c_str());
        const std::vector<QPoint> others = dishesOf(*other, italian);
        ASSERT_EQ(others.size(), 3u);
        std::vector<std::size_t> still2;
        for (const QPoint d : others) still2.push_back(touch(d, "under the banner, the screen still", kNone));
        QTest::qWait(sameTouchMs + 100);

        // The server runs again and answers: the banner goes. Touches aimed where the dishes stood
        // under it, at once when it went and a moment later.
        server.resume();
        ASSERT_TRUE(
            screen.waitFor([&](const QImage& s) { return !offlineBannerShown(inWindow(s)); }, 10000, false))
            << "the banner goes once the server is heard";
        touch(others[0], "at once when the banner went", still2[0]);
        QTest::qWait(movedMs + 200);
        touch(others[1], "a moment after the banner went", still2[1]);
        auto after = still();
        ASSERT_TRUE(after);
        keep(*after, name("without").c_str());
        expectOnlyTheBanner(*after, *other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingRequests("addOrder") == 0; }, 5000));
        expectEachItsOwn(still1);
        expectEachItsOwn(still2);
    };

    outage({kWidth, kHeight});
    if (HasFatalFailure()) return;
    // The same at 1024x768, starting in the mode the last outage ended in.
    screen.resizeWindow(km::App::kTitle, {1024, 768});
    outage({1024, 768});
    if (HasFatalFailure()) return;

    // Each touch acted on the dish it was aimed at.
    for (const Touch& t : touches) {
        if (t.aimedLike == kNone || t.change == kNone) continue;
        EXPECT_EQ(rowOf(t.change), rowOf(touches[t.aimedLike].change))
            << t.when << ": the touch at " << t.at.x() << "," << t.at.y() << " changed another dish";
    }
}
