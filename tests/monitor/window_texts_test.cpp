// The real kitchen monitor on a virtual X screen, read as the cook reads it at 1280x800 and
// 1024x768: a dish's name stands whole beside its pill or over it, every chinese card's age reads
// whole, the oldest's too, and an order whose texts are as long as a message can carry shows at once
// in both modes, no taller than the screen, while the screen answers a touch.
#include "model/catalogue/menu_texts.h"
#include "monitor/app.h"
#include "monitor/monitor_fixtures.h"
#include "monitor/window_reading.h"

namespace {

constexpr QSize kTextScreens[] = {{1280, 800}, {1024, 768}};

// The sizes a title-medium text may be drawn in: its own, down to the body's (or the least given).
std::vector<QFont> titleSizes(int least = km::Theme::bodyMedium().pixelSize()) {
    std::vector<QFont> fonts;
    for (int size = km::Theme::titleMedium().pixelSize(); size >= least; --size) {
        QFont font = km::Theme::titleMedium();
        font.setPixelSize(size);
        fonts.push_back(font);
    }
    return fonts;
}

// The stopwatches of the started dishes, in the picture.
std::vector<QRect> stopwatchesOf(const QImage& s, const QRect& within) {
    return sized(patches(s, km::Theme::toQColor(km::StatusColors::orange.shade300), 6, within), {100, 26},
                 {140, 38});
}

// The ages the cook may read of the shop's orders, and the same cut with "…".
QStringList cutAges(const QStringList& ages) {
    QStringList cut;
    for (QString age : ages) {
        age.chop(QStringLiteral("FA").size());
        cut << age + QChar(0x2026) << age.trimmed() + QChar(0x2026);
    }
    return cut;
}

// The age a chinese card reads at the right of its time, among the ages given and the same cut; in
// any size down to the small body's.
QString cardAgeOf(const QImage& s, const QRect& card, const QStringList& ages) {
    static const std::vector<QFont> sizes = titleSizes(km::Theme::bodySmall().pixelSize());
    const int timeWidth = QFontMetrics(km::Theme::titleMedium()).horizontalAdvance(QStringLiteral("88:88"));
    const QRect line(card.left() + 16 + timeWidth + 4, card.top() + 6, card.width() - 16 - timeWidth - 10,
                     36);
    return textIn(s, line, sizes, ages + cutAges(ages));
}

// The shop's order under ids of its own, created `minutesAgo`, at the table given, its first dish
// named as given.
// The order as created `minutesAgo`, its rows too.
km::KitchenOrder createdAgo(km::KitchenOrder k, std::int64_t minutesAgo) {
    const km::DateTime created = km::DateTime::nowUtc().addMicroseconds(-60'000'000 * minutesAgo);
    k.createdAt = created;
    k.order->createdAt = created;
    for (km::OrderRow& row : k.order->child) row.createdAt = created;
    return k;
}

km::KitchenOrder renamedCopy(km::KitchenOrder k, const std::string& dish, const std::string& table,
                             std::int64_t minutesAgo) {
    k.id = "rogue-" + k.id;
    k.order->id = "rogue-" + k.order->id;
    k.order->location->table->descrizione = table;
    for (km::OrderRow& row : k.order->child) {
        row.id = "rogue-" + row.id;
        row.orderId = k.order->id;
        if (row.child)
            for (km::OrderRow& part : *row.child) part.id = "rogue-" + part.id;
    }
    km::test::describe(*k.order->child.front().item, dish);
    return createdAgo(std::move(k), minutesAgo);
}

// Whether the order has an urgent dish, as the shop makes one.
bool hasUrgentDish(const km::KitchenOrder& k) {
    return std::any_of(k.order->child.begin(), k.order->child.end(),
                       [](const km::OrderRow& r) { return r.block == -1; });
}

// A dish of an order on the screen: its name and whether the cook started it a moment ago.
struct ShownDish {
    QString name;
    bool started = false;
};

// The shop's first order under ids of its own, its rows the dishes given, each as the shop's first
// dish is (a course-1 dish of the kitchen, with its production time), in that order.
km::KitchenOrder orderOfDishes(km::KitchenOrder k, const std::string& id,
                               const std::vector<ShownDish>& dishes) {
    k.id = id;
    k.order->id = id + "-order";
    k.relatedOrderIds = {k.order->id};
    const km::OrderRow model = k.order->child.front();
    k.order->child.clear();
    for (const ShownDish& dish : dishes) {
        km::OrderRow row = model;
        row.id = id + "-row-" + std::to_string(k.order->child.size());
        row.orderId = k.order->id;
        row.child.reset();
        km::test::describe(*row.item, dish.name.toStdString());
        if (dish.started) {
            row.kmWorkingStatus.setWorkingStatus(km::OrderRowWorkingStatus::kStarted);
            row.kmWorkingStatus.updatedAt = km::DateTime::nowUtc();
        }
        k.order->child.push_back(std::move(row));
    }
    return k;
}

// The quantity pills of the pending dishes, in the picture.
std::vector<QRect> quantityPillsOf(const QImage& s, const QRect& within) {
    return sized(patches(s, km::Theme::toQColor(km::StatusColors::primaryContainer), 6, within), {60, 26},
                 {100, 38});
}

}  // namespace

// A one-word dish name reads whole at the largest size the line lets it take: beside its pending
// pill, beside its started stopwatch where it fits there down to the body's size, and where it does
// not, on the whole line with the stopwatch under it at the right, in the title's own size. Every
// pill stays at the column's right edge, where the cook touches it, and a touch on a stopwatch moved
// under its name opens the keypad of the production time.
TEST_F(WindowRoad, EveryOneWordDishNameReadsWholeBesideOrOverItsPill) {
    pinAsked = false;
    // A touch on a started dish's stopwatch changes its production time.
    server.script("registerTerminalWithCloning", [](const boost::json::value& params) {
        const km::Terminal t = DemoShop::monitorTerminal(
            std::string(params.at("sn").as_string()),
            km::test::DemoTerminalSettings{.startStop = true, .productionTime = true});
        return km::test::PosAnswer::withResult(t.toJson());
    });
    // Each name once started and once pending; "under": too wide beside the stopwatch even in the
    // body's size.
    const struct {
        const char* name;
        bool under;
    } names[] = {
        {"CHEESEBURGER", true}, {"MOZZARELLINE", true}, {"STRACCIATELLA", true}, {"CHATEAUBRIAND", true},
        {"CAPRICCIOSA", false}, {"SALTIMBOCCA", false}, {"PROFITEROLES", false}, {"MILLEFOGLIE", false},
    };
    QStringList candidates;
    std::vector<std::vector<ShownDish>> columns(3);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        candidates << QString::fromLatin1(names[i].name);
        for (const bool started : {true, false})
            columns[std::min<std::size_t>(i / 3, 2)].push_back({candidates.back(), started});
    }
    std::vector<km::KitchenOrder> orders;
    for (std::size_t c = 0; c < columns.size(); ++c)
        orders.push_back(
            orderOfDishes(shop.kitchenOrders().front(), "names-" + std::to_string(c), columns[c]));
    serveKitchenOrders(orders);
    auto home = toHome(3, 100);
    ASSERT_TRUE(home) << "the home screen";
    const std::vector<QFont> titles = titleSizes();

    std::optional<QImage> shown;
    QRect moved;
    for (const QSize size : {kTextScreens[1], kTextScreens[0]}) {
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(at);
        screen.resizeWindow(km::App::kTitle, size);
        const QRect window(QPoint(), size);
        shown = screen.waitFor([&](const QImage& s) {
            const auto bars = barsOf(s.copy(QRect(0, 0, size.width(), 300)));
            return bars.size() == 3 && bars.front().left() >= 0 && stopwatchesOf(s, window).size() == 8 &&
                   quantityPillsOf(s, window).size() == 8;
        });
        ASSERT_TRUE(shown) << "the three columns whole, with eight stopwatches and eight quantities";
        keep(shown->copy(window), ("names-italian-" + at).c_str());
        const auto bars = barsOf(shown->copy(QRect(0, 0, size.width(), 300)));
        // Where each pill's name reads, by the name: beside it or over it.
        std::map<std::pair<QString, bool>, bool> placed;
        std::vector<QRect> pills = stopwatchesOf(*shown, window);
        const std::size_t stopwatches = pills.size();
        for (const QRect& pending : quantityPillsOf(*shown, window)) pills.push_back(pending);
        for (std::size_t p = 0; p < pills.size(); ++p) {
            const QRect& pill = pills[p];
            const bool started = p < stopwatches;
            QRect column;
            for (const QRect& bar : bars)
                if (bar.left() <= pill.left() && pill.right() <= bar.right()) column = bar;
            ASSERT_FALSE(column.isNull()) << "the column of the pill at " << pill.x() << "," << pill.y();
            // 4 in from the column's right edge (where a column's scroll bar may cover its end).
            const int width = started ? 112 : 72;
            EXPECT_LE(std::abs(pill.left() - (column.right() - 4 - width + 1)), 1)
                << "the pill at the column's right";
            const int left = column.left() + 46;
            const QRect beside(left, pill.top() - 6, pill.left() - 4 - left, pill.height() + 12);
            const QRect over(left, pill.top() - 8 - 24, column.right() - 4 - left, 24);
            QString name = textIn(*shown, beside, titles, candidates);
            bool under = false;
            QRect area = beside;
            if (name.isEmpty()) {
                // Over the pill, in the title's own size.
                name = textIn(*shown, over, {km::Theme::titleMedium()}, candidates);
                under = true;
                area = over;
            }
            ASSERT_FALSE(name.isEmpty()) << "a whole name by the pill at " << pill.x() << "," << pill.y();
            EXPECT_LE(inkWithin(*shown, area).height, 20) << name.toStdString() << ": one line";
            EXPECT_FALSE(placed.contains({name, started})) << name.toStdString() << " read twice";
            placed[{name, started}] = under;
            if (under && started && name == candidates.front()) moved = pill;
        }
        for (const auto& n : names)
            for (const bool started : {true, false}) {
                const auto found = placed.find({QString::fromLatin1(n.name), started});
                ASSERT_NE(found, placed.end())
                    << n.name << (started ? " started" : " pending") << " reads whole";
                EXPECT_EQ(found->second, started && n.under)
                    << n.name << (started ? " started" : " pending")
                    << (found->second ? ": over" : ": beside") << " its pill";
            }
    }
    // The stopwatch under its name answers the cook's touch.
    ASSERT_FALSE(moved.isNull());
    screen.tap(moved.center());
    const auto keypad = screen.waitFor(
        [&](const QImage& s) { return !patches(s, km::Theme::blue500(), 100).empty(); }, 5000, false);
    ASSERT_TRUE(keypad) << "the production time's keypad";
    keep(*keypad, "names-keypad");
}

// A chinese card's age reads whole beside its time however old the order is, a week's too
// ("9999 MINUTI FA"), in a smaller font where it must, at 1024x768 and 1280x800.
TEST_F(WindowRoad, EveryChineseCardReadsItsAgeWholeUpToFourDigits) {
    pinAsked = false;
    workFlow = km::KitchenWorkFlow::chinese;
    const std::int64_t ages[] = {9999, 1500, 999, 60, 2};
    const char* dishes[] = {"RISOTTO", "GNOCCHI", "LASAGNE", "TIRAMISU", "CARBONARA"};
    std::vector<km::KitchenOrder> orders;
    QStringList told, times;
    for (std::size_t i = 0; i < std::size(ages); ++i) {
        orders.push_back(createdAgo(
            orderOfDishes(shop.kitchenOrders().front(), "aged-" + std::to_string(i), {{dishes[i]}}),
            ages[i]));
        told << toldOf(orders.back().createdAt).ages;
        times << toldOf(orders.back().createdAt).time;
    }
    serveKitchenOrders(orders);
    ASSERT_TRUE(toHome(5, 200)) << "the chinese home screen";
    const QFont font = km::Theme::titleMedium();
    const int timeWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("88:88"));
    for (const QSize size : kTextScreens) {
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(at);
        screen.resizeWindow(km::App::kTitle, size);
        auto shown = screen.waitFor([&](const QImage& s) {
            const auto bands = barsOf(s.copy(QRect(QPoint(), size)), 200);
            const auto tiles = tileCardsOf(s);
            return bands.size() >= 4 && std::abs(bands.front().left() - 25) <= 1 && !tiles[3].empty() &&
                   tiles[3].front().right() < size.width();
        });
        ASSERT_TRUE(shown) << "the chinese strip at its left end";
        keep(shown->copy(QRect(QPoint(), size)), ("ages-chinese-" + at).c_str());
        const auto tiles = tileCardsOf(*shown);
        QStringList read;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            // A card that the window's edge cuts is not read.
            if (tiles[i].empty() || tiles[i].front().right() >= size.width() - 1) continue;
            const QRect& card = tiles[i].front();
            const QString age = cardAgeOf(*shown, card, told);
            EXPECT_TRUE(told.contains(age)) << "tile " << i << " reads \"" << age.toStdString() << "\"";
            read << age;
            // The time whole beside it, in its own size.
            EXPECT_FALSE(
                textIn(*shown, QRect(card.left() + 6, card.top() + 6, 10 + timeWidth + 4, 36), font, times)
                    .isEmpty())
                << "tile " << i << ": its time";
        }
        EXPECT_GE(read.size(), 4);
        // The oldest, at the left end, among them.
        for (std::size_t oldest = 0; oldest < 2; ++oldest) {
            const QStringList its = toldOf(orders[oldest].createdAt).ages;
            EXPECT_TRUE(
                std::any_of(its.begin(), its.end(), [&](const QString& a) { return read.contains(a); }))
                << its.front().toStdString() << " reads whole";
        }
    }
}

TEST_F(WindowRoad, NamesAndAgesReadWholeAndALongTextTakesNoScreen) {
    pinAsked = false;
    // The shop's orders, one of 125 minutes among them, the oldest, and the capricciosa of the urgent
    // order started a moment ago, its stopwatch beside it.
    shop.pushOrder(125, false);
    std::vector<km::KitchenOrder> orders = shop.kitchenOrders();
    int started = 0;
    for (km::KitchenOrder& k : orders)
        for (km::OrderRow& row : k.order->child)
            if (hasUrgentDish(k) && row.item &&
                QString::fromStdString(
                    km::Functions::getMenuDescription(&*row.item, km::ItemDescriptionContext::Order))
                        .toUpper() == QStringLiteral("CAPRICCIOSA")) {
                row.kmWorkingStatus.setWorkingStatus(km::OrderRowWorkingStatus::kStarted);
                row.kmWorkingStatus.updatedAt = km::DateTime::nowUtc();
                ++started;
            }
    ASSERT_EQ(started, 1);
    serveKitchenOrders(orders);
    ASSERT_TRUE(toHome(4, 100)) << "the home screen";
    const std::vector<QFont> titles = titleSizes();
    const auto atSize = [](QSize size) {
        return std::to_string(size.width()) + "x" + std::to_string(size.height());
    };
    // Where each mode's strip stands at its end in a window of the size.
    const auto italianAtEnd = [](const QImage& s, QSize size) {
        const auto bars = barsOf(s.copy(QRect(0, 0, size.width(), 300)));
        return bars.size() >= 3 && std::abs(bars.back().right() - (size.width() - 9)) <= 1;
    };
    const auto chineseAtEnd = [](const QImage& s, QSize size) {
        const auto bands = barsOf(s.copy(QRect(0, 0, size.width(), size.height())), 200);
        return bands.size() >= 4 && std::abs(bands.front().left() - 25) <= 1;
    };
    // The age an italian column reads at the right of its time.
    const auto columnAge = [&](const QImage& s, const QRect& bar, const QStringList& ages) {
        return textIn(s, columnAgeArea(bar), km::Theme::titleMedium(), ages);
    };

    // The started capricciosa, in the urgent order at the right end: its name whole on one line beside
    // its stopwatch, in a smaller font where it must.
    for (const QSize size : kTextScreens) {
        const std::string at = atSize(size);
        SCOPED_TRACE(at);
        screen.resizeWindow(km::App::kTitle, size);
        QRect pill;
        auto shown = screen.waitFor([&](const QImage& s) {
            const auto pills = stopwatchesOf(s, QRect(QPoint(), size));
            if (!italianAtEnd(s, size) || pills.size() != 1) return false;
            pill = pills.front();
            return true;
        });
        ASSERT_TRUE(shown) << "the italian strip at its right end with the started dish";
        keep(shown->copy(QRect(QPoint(), size)), ("texts-italian-" + at).c_str());
        QRect column;
        for (const QRect& bar : barsOf(shown->copy(QRect(0, 0, size.width(), 300))))
            if (bar.left() <= pill.left() && pill.right() <= bar.right()) column = bar;
        ASSERT_FALSE(column.isNull()) << "the stopwatch's column";
        const QRect name(column.left() + 46, pill.top() - 12, pill.left() - 4 - column.left() - 46,
                         pill.height() + 24);
        const InkMask ink = inkWithin(*shown, name);
        EXPECT_GT(ink.count, 0);
        EXPECT_LE(ink.height, 20) << "one line";
        EXPECT_EQ(textIn(*shown, name, titles, {QStringLiteral("CAPRICCIOSA")}),
                  QStringLiteral("CAPRICCIOSA"));
    }

    // Chinese: the first card of every tile in view reads its age whole, of 2 to 126 minutes (the
    // urgent order stands in before the oldest).
    screen.tap(swapButtonOf(screen.shot()));
    for (const QSize size : {kTextScreens[1], kTextScreens[0]}) {
        const std::string at = atSize(size);
        SCOPED_TRACE(at);
        screen.resizeWindow(km::App::kTitle, size);
        auto shown = screen.waitFor([&](const QImage& s) {
            const auto tiles = tileCardsOf(s);
            return chineseAtEnd(s, size) && !tiles[0].empty() && !tiles[3].empty();
        });
        ASSERT_TRUE(shown) << "the chinese strip at its left end";
        keep(shown->copy(QRect(QPoint(), size)), ("texts-chinese-" + at).c_str());
        const auto tiles = tileCardsOf(*shown);
        const QStringList ages = agesOf(shop);
        int read = 0;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            // A card that the window's edge cuts is not read.
            if (tiles[i].empty() || tiles[i].front().right() >= size.width() - 1) continue;
            const QString age = cardAgeOf(*shown, tiles[i].front(), ages);
            EXPECT_TRUE(ages.contains(age)) << "tile " << i << " reads \"" << age.toStdString() << "\"";
            ++read;
        }
        EXPECT_GE(read, 4);
    }

    // An order older than all, whose first dish is named with a letter under 100,000 marks and whose
    // table is 50,000 line feeds and as many marks: pushed, with a touch on the mode's button at once.
    // The touch is answered and the order shows in a moment, its tile and column no taller than the
    // screen, the tile's card and the column's age in view; the same after the window changes size.
    const km::KitchenOrder* plain = nullptr;
    for (const km::KitchenOrder& k : shop.kitchenOrders())
        if (!hasUrgentDish(k) && !plain) plain = &k;
    ASSERT_NE(plain, nullptr);
    const QString marks = QStringLiteral("A") + QString(100000, QChar(0x301));
    const km::KitchenOrder rogue =
        renamedCopy(*plain, marks.toStdString(),
                    (QString(50000, QLatin1Char('\n')) + marks.left(50000)).toStdString(), 200);
    // The chinese strip: the urgent order's three tiles, then the new order's; the italian one: the
    // urgent order's column at the right end, the new order's beside it. Each is known by its age,
    // read among the ages of all the orders.
    const auto chineseShowsIt = [&](const QImage& s, QSize size) {
        const auto tiles = tileCardsOf(s);
        const auto bands = barsOf(s.copy(QRect(QPoint(), size)), 200);
        const QStringList ages = toldOf(rogue.createdAt).ages;
        return chineseAtEnd(s, size) && bands.size() >= 4 && bands[3].bottom() < size.height() / 2 &&
               !tiles[3].empty() && tiles[3].front().bottom() < size.height() &&
               ages.contains(cardAgeOf(s, tiles[3].front(), ages + agesOf(shop)));
    };
    const auto italianShowsIt = [&](const QImage& s, QSize size) {
        const auto bars = barsOf(s.copy(QRect(0, 0, size.width(), size.height() / 2)));
        const QStringList ages = toldOf(rogue.createdAt).ages;
        return italianAtEnd(s, size) && bars.size() >= 2 &&
               ages.contains(columnAge(s, bars[bars.size() - 2], ages + agesOf(shop)));
    };
    server.sendNotify(LoopbackPosServer::envelope("kitchenOrderReceived", rogue.toJson()));
    screen.tap(swapButtonOf(screen.shot()));
    auto shown = screen.waitFor([&](const QImage& s) { return italianShowsIt(s, kTextScreens[0]); }, 5000);
    ASSERT_TRUE(shown) << "the touch answered and the new order's column shown within 5 s";
    keep(*shown, "texts-long-italian-1280x800");
    screen.tap(swapButtonOf(*shown));
    shown = screen.waitFor([&](const QImage& s) { return chineseShowsIt(s, kTextScreens[0]); }, 5000);
    ASSERT_TRUE(shown) << "the new order's tiles shown within 5 s";
    keep(*shown, "texts-long-chinese-1280x800");
    screen.resizeWindow(km::App::kTitle, kTextScreens[1]);
    shown = screen.waitFor([&](const QImage& s) { return chineseShowsIt(s, kTextScreens[1]); }, 5000);
    ASSERT_TRUE(shown) << "the tiles at 1024x768 within 5 s";
    keep(shown->copy(QRect(QPoint(), kTextScreens[1])), "texts-long-chinese-1024x768");
    screen.tap(swapButtonOf(*shown));
    shown = screen.waitFor([&](const QImage& s) { return italianShowsIt(s, kTextScreens[1]); }, 5000);
    ASSERT_TRUE(shown) << "the column at 1024x768 within 5 s";
    keep(shown->copy(QRect(QPoint(), kTextScreens[1])), "texts-long-italian-1024x768");
}
