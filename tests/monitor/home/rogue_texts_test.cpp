// Texts from a server that sends anything, in a dish's name and a table's: every tile and column
// is built, sized and painted in bounded time, no taller than the screen, laying out no more of
// the text than its place shows, in both display modes and at the sizes kitchens use.
#include <ctime>

#include <QCoreApplication>

#include "home_fixtures.h"
#include "monitor/chinese/chinese_tile.h"
#include "monitor/home/kitchen_orders_view.h"
#include "monitor/italian/italian_order_tile.h"
#include "monitor/italian/italian_product_tile.h"
#include "monitor/widgets/bounded_text.h"
#include "monitor/widgets/elided_line.h"
#include "monitor/widgets/wrapped_label.h"

using km::KitchenOrder;
using km::KitchenWorkFlow;

namespace {

// The processor time this thread has taken, in milliseconds: what a busy machine's other work
// does not add to.
double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QString filledTo(const QString& piece, int length) {
    QString text;
    text.reserve(length);
    while (text.size() < length) text += piece;
    return text.left(length);
}

struct Rogue {
    const char* name;
    QString text;
};

std::vector<Rogue> rogueTexts() {
    QString controls, overrides;
    for (int i = 0; i < 100000; ++i) {
        // Every control character but the line feed, and the bidirectional embeddings, overrides
        // and isolates, each opened and never closed.
        const int control = i % 30 + 1;
        controls += QChar(control < 10 ? control : control + 1);
        overrides += QChar(i % 2 ? 0x202E : (i % 3 ? 0x2067 : 0x202B));
    }
    const auto marks = [](int count) { return QStringLiteral("A") + QString(count, QChar(0x301)); };
    return {
        {"100,000 letters", QString(100000, QLatin1Char('W'))},
        {"100,000 letters in words", filledTo(QStringLiteral("PIZZA MARGHERITA "), 100000)},
        {"100,000 line feeds", QString(100000, QLatin1Char('\n'))},
        {"100,000 control characters", controls},
        {"100,000 bidirectional overrides", overrides + QStringLiteral("TAVOLO 7")},
        {"1,000 marks on a letter", marks(1000)},
        {"3,000 marks on a letter", marks(3000)},
        {"10,000 marks on a letter", marks(10000)},
        {"30,000 marks on a letter", marks(30000)},
        {"100,000 marks on a letter", marks(100000)},
    };
}

class RogueTexts : public km::test::TerminalTest {
  protected:
    // An order of one dish named `dish` at the table `table`, of room "SALA".
    static KitchenOrder orderOf(const std::string& id, const QString& dish, const QString& table) {
        km::OrderRow row = km::test::kitchenRow(id + "-row", id);
        km::test::describe(*row.item, dish.toStdString());
        KitchenOrder k = km::test::kitchenOrder(id, id + "-order", {row});
        km::OrderLocation location;
        location.room.emplace().description = "SALA";
        location.table.emplace().descrizione = table.toStdString();
        k.order->location = location;
        k.order->orderCounter = "7";
        return k;
    }
    // The event loop's work after a push until it is idle, and the repaint.
    static void settle(QWidget& view) {
        for (int pass = 0; pass < 16; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        view.repaint();
    }
};

// The bound on the processor time of a push of a rogue order: what the screen may take before it
// answers again. The sanitizers' build runs the same code several times slower, and the bound
// there stays far below the seconds that a text laid out whole takes.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kPushBoundMs = 400.0;
#else
constexpr double kPushBoundMs = 100.0;
#endif

// The most a view of that many lines lays out of a text: its characters, twice as many units, "…".
qsizetype mostUnits(int lines) {
    return qsizetype(lines) * km::kCharactersPerLine * 2 + 1;
}

TEST_F(RogueTexts, EveryTileAndColumnIsPaintedInBoundedTimeNoTallerThanTheScreen) {
    constexpr QSize kScreens[] = {{1280, 800}, {1024, 768}};
    for (const KitchenWorkFlow mode : {KitchenWorkFlow::italian, KitchenWorkFlow::chinese})
        for (const QSize screen : kScreens)
            for (const Rogue& rogue : rogueTexts()) {
                const std::string where =
                    std::string(mode == KitchenWorkFlow::italian ? "italian" : "chinese") + " " +
                    std::to_string(screen.width()) + ", " + rogue.name;
                SCOPED_TRACE(where);
                km::test::useKitchenMonitor(mode);
                // An ordinary order on show first: the push of the rogue one is what is timed.
                km::KitchenOrderMap map;
                km::mergeKitchenOrder(
                    map, orderOf("plain", QStringLiteral("MARGHERITA"), QStringLiteral("T1")), nullptr);
                km::KitchenOrdersView view(std::move(map), std::nullopt);
                view.resize(screen);
                view.show();
                settle(view);
                const double before = threadMilliseconds();
                view.received(orderOf("rogue", rogue.text, rogue.text));
                settle(view);
                const double took = threadMilliseconds() - before;
                EXPECT_LT(took, kPushBoundMs) << "built, sized and painted in " << took << " ms";

                if (mode == KitchenWorkFlow::italian) {
                    km::WrappedLabel* title = nullptr;
                    for (auto* t : view.findChildren<km::WrappedLabel*>("title"))
                        if (t->text().size() == rogue.text.size()) title = t;
                    ASSERT_NE(title, nullptr);
                    const QStringList lines = title->lines(title->width());
                    EXPECT_LE(lines.size(), km::WrappedLabel::kMaxLines);
                    EXPECT_LE(lines.join(QString()).size(), mostUnits(km::WrappedLabel::kMaxLines));
                    const QWidget* tile = title;
                    while (tile && !qobject_cast<const km::ItalianProductTile*>(tile))
                        tile = tile->parentWidget();
                    ASSERT_NE(tile, nullptr);
                    EXPECT_LE(tile->heightForWidth(tile->width()), screen.height());
                    EXPECT_LE(tile->height(), screen.height());
                    // The header leaves the column's courses in view.
                    km::ItalianOrderHeader* header = nullptr;
                    for (auto* h : view.findChildren<km::ItalianOrderHeader*>())
                        if (auto* table = h->findChild<km::WrappedLabel*>("table");
                            table && table->text().size() == rogue.text.size())
                            header = h;
                    ASSERT_NE(header, nullptr);
                    EXPECT_LE(header->height(), screen.height() / 2);
                    EXPECT_LE(header->sizeHint().height(), screen.height() / 2);
                } else {
                    km::ChineseTile* tile = nullptr;
                    for (auto* t : view.findChildren<km::ChineseTile*>())
                        if (t->isBuilt() && t->group().rows.front().id == "rogue-row") tile = t;
                    ASSERT_NE(tile, nullptr);
                    auto* description = tile->header()->findChild<km::WrappedLabel*>("description");
                    ASSERT_NE(description, nullptr);
                    const QStringList lines = description->lines(description->width());
                    EXPECT_LE(lines.size(), 2);
                    EXPECT_LE(lines.join(QString()).size(), mostUnits(2));
                    auto* table = tile->body()->findChild<km::ElidedLine*>("table");
                    ASSERT_NE(table, nullptr);
                    EXPECT_LE(table->shownText().size(), mostUnits(1));
                    EXPECT_LE(tile->height(), screen.height());
                    EXPECT_LE(tile->header()->sizeHint().height(), screen.height() / 2);
                    for (const km::TouchCard* card : tile->body()->cards())
                        EXPECT_LE(card->sizeHint().height(), screen.height() / 2);
                }
            }
}

}  // namespace
