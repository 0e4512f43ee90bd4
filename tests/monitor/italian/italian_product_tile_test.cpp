/*
 * Checks the tile of a single product row: its lead, titles, background, the pill at its end, and
 * which callback a touch reaches. The fixture builds a tile from a copy of a row and logs the rows
 * its callbacks receive, so a test can click on a part and compare the logged row with the one it
 * passed in. Nested rows are drawn as further lines of the same tile, so parts are found by object
 * name and told apart by their order. Some rules are checked without a tile, on the title
 * function, the printer check or a pill built alone.
 */
#include <QLabel>
#include <QTest>

#include "kitchen_tile_fixture.h"
#include "monitor/italian/italian_mode.h"
#include "monitor/italian/italian_product_tile.h"
#include "monitor/theme.h"
#include "monitor/widgets/composed_item_avatar.h"
#include "monitor/widgets/quantity_block.h"
#include "monitor/widgets/stop_watch_timer.h"
#include "monitor/widgets/wrapped_label.h"

using km::IconView;
using km::ItalianOrderTileTrailing;
using km::ItalianProductTile;
using km::LeadButton;
using km::MaterialIcon;
using km::OrderRow;
using km::ProductTypes;
using km::RecursiveTilePart;

namespace {

class ItalianProductTileTest : public km::test::KitchenTileTest {
  protected:
    // The tile of `r` with callbacks that record the rows they are called with.
    std::unique_ptr<ItalianProductTile> tile(const OrderRow& r, bool withProductionTime = false) {
        // Stays empty unless asked for, so the tile is then built without a handler for the
        // production time.
        km::RowCallback prod;
        if (withProductionTime) prod = [this](const OrderRow& o) { productionTouches.push_back(o); };
        return std::make_unique<ItalianProductTile>(
            std::make_shared<const OrderRow>(r), [this](const OrderRow& o) { rowTouches.push_back(o); },
            prod);
    }
    // Collects the titles in the order of the child widgets, in which a row comes before the rows
    // nested in it.
    static QStringList titles(QWidget& w) {
        QStringList out;
        for (auto* label : w.findChildren<QLabel*>("title")) out << label->text();
        return out;
    }
    // Rows are compared by their JSON text, which takes in the nested rows as well.
    static std::string text(const OrderRow& r) { return km::json::serialize(r.toJson()); }
    std::vector<OrderRow> rowTouches;
    std::vector<OrderRow> productionTouches;
};

// One shared printer is enough: "forno" makes the second row belong although "bar" does not. A row
// with an empty printer list belongs to no monitor.
TEST_F(ItalianProductTileTest, BelongsWhenOnePrinterIsTheMonitors) {
    struct Case {
        std::vector<std::string> printers;
        bool belongs;
    };
    const Case cases[] = {{{"cucina"}, true}, {{"bar", "forno"}, true}, {{"bar"}, false}, {{}, false}};
    for (const auto& c : cases) {
        OrderRow r = row(ProductTypes::Product, "PIZZA");
        r.item->stampante = c.printers;
        EXPECT_EQ(km::KitchenRows::belongsToMonitor(r), c.belongs) << c.printers.size();
    }
}

TEST_F(ItalianProductTileTest, RowOfAnotherPrinterIsGreyedAndIgnoresTouches) {
    // The row is started, but as a row of another printer it gets the grey background and the
    // clock icon, not the colours of its status.
    OrderRow r = row(ProductTypes::Product, "BIRRA", 1, "started");
    r.item->stampante = std::vector<std::string>{"bar"};
    // The production callback is supplied on purpose: the empty list below then shows that the
    // pill ignored the click, not that there was nobody to call.
    auto t = tile(r, true);
    look(*t, 288, "italian-product-other-printer");
    EXPECT_FALSE(t->belongsToMonitor());
    // Black with an alpha of 31 out of 255, about 12 percent, so whatever lies behind the tile
    // shows through.
    EXPECT_EQ(t->background(), QColor(0, 0, 0, 31));
    auto* lead = t->findChild<IconView*>("lead");
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->icon(), MaterialIcon::schedule);
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(t->findChild<ItalianOrderTileTrailing*>("pill"), Qt::LeftButton);
    EXPECT_TRUE(rowTouches.empty());
    EXPECT_TRUE(productionTouches.empty());
    // Drawn as a row of another printer; the stored row keeps the type the server sent.
    EXPECT_EQ(r.productType, ProductTypes::Product);
}

// A row with its nested rows forms one tile: the top row decides the colours and has the only
// pill, and deeper rows are indented further.
TEST_F(ItalianProductTileTest, NestedLinesIndentedAndColouredByTheTopRow) {
    OrderRow grandchild = row(ProductTypes::Ingredient, "ORIGANO", 1, "pending", 2);
    OrderRow child = row(ProductTypes::Variant, "BUFALA", 1, "pending", 1);
    // Rows are stored by value, so the tree is built from the inside out. A change to the
    // grandchild after this line would not reach the tile.
    child.child = std::vector<OrderRow>{grandchild};
    OrderRow top = row(ProductTypes::Product, "MARGHERITA", 2, "stopped");
    top.child = std::vector<OrderRow>{child};
    auto t = tile(top);
    look(*t, 288, "italian-product-nested");

    EXPECT_EQ(titles(*t), (QStringList{"MARGHERITA", "BUFALA", "ORIGANO"}));
    // The nested rows are pending, but the background is the green of the stopped top row.
    EXPECT_EQ(t->background(), km::Theme::toQColor(km::StatusColors::green.shade100));
    const auto labels = t->findChildren<QLabel*>("title");
    EXPECT_EQ(labels[1]->mapTo(t.get(), QPoint()).x() - labels[2]->mapTo(t.get(), QPoint()).x(),
              -16);  // one level deeper, 16 further right
    const auto leads = t->findChildren<QWidget*>("lead");
    // Stops the test before the entries are accessed by index below.
    ASSERT_EQ(leads.size(), 3);
    auto* check = qobject_cast<LeadButton*>(leads[0]);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->kind(), LeadButton::Kind::checkBox);
    EXPECT_TRUE(check->shownChecked());
    // A variant and an ingredient are led by their quantity, where the top row has its check box.
    EXPECT_NE(qobject_cast<km::QuantityBlock*>(leads[1]), nullptr);
    EXPECT_NE(qobject_cast<km::QuantityBlock*>(leads[2]), nullptr);
    // The children have no pill; the top row's pill has the 300 shade of its status colour.
    const auto pills = t->findChildren<ItalianOrderTileTrailing*>("pill");
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0]->pillColor(), km::Theme::toQColor(km::StatusColors::green.shade300));
    EXPECT_EQ(pills[0]->width(), 72);
}

// The title depends on the row and on the type it is drawn as, which can differ from the type
// stored in the row.
TEST_F(ItalianProductTileTest, TitlesByType) {
    OrderRow member = row(ProductTypes::Product, "TIRAMISU", 1, "pending", 1);
    member.composedItemReference.emplace();
    member.composedItemReference->blockId = "b1";
    // The placeholder is filled with the used block count, 2, and the item's own name follows:
    // "Dolce 2 TIRAMISU".
    member.composedItemReference->descriptionPrefix = "Dolce {{blocks}}";
    member.composedItemReference->usedBlockCount = 2;
    OrderRow message = row(ProductTypes::Message, "");
    // A message has no item, so its title comes from the message text or, without one, from the
    // fallback "senza descrizione".
    message.item.reset();
    OrderRow note = message;
    note.message = "senza glutine";
    struct Case {
        OrderRow row;
        ProductTypes type;
        const char* title;
    };
    // The tag gets the fallback although its item has a name, and the last row is a product that
    // is drawn as a row of another printer and keeps its name.
    const Case cases[] = {
        {member, ProductTypes::Product, "Dolce 2 TIRAMISU"},
        {message, ProductTypes::Message, "senza descrizione"},
        {note, ProductTypes::Message, "senza glutine"},
        {row(ProductTypes::Tag, "ETICHETTA"), ProductTypes::Tag, "senza descrizione"},
        {row(ProductTypes::Product, "BIRRA"), ProductTypes::FromOtherPrinter, "BIRRA"},
    };
    for (const auto& c : cases) EXPECT_EQ(RecursiveTilePart::title(c.row, c.type).toStdString(), c.title);
}

// A word longer than the line, or a note without blanks (it may tell an allergy), breaks across
// lines at the column's width: every letter shows, and the lead and the pill stay in the column.
TEST_F(ItalianProductTileTest, ALongWordOrANoteWithoutBlanksBreaksAcrossLinesInsideTheColumn) {
    OrderRow note = row(ProductTypes::Message, "", 1, "pending", 1);
    note.item.reset();
    note.message = "ALLERGIA:arachidi,nocciole,mandorle,pistacchi,sesamo,soia";
    // Both statuses are tried because the started row has the wider pill, which leaves less room
    // for the title.
    for (const char* status : {"pending", "started"}) {
        OrderRow top = row(ProductTypes::Product, "PRECIPITEVOLISSIMEVOLMENTE", 120, status);
        top.child = std::vector<OrderRow>{note};
        auto t = tile(top);
        // As tall as its lines need at the column's width, as the column's course list makes it.
        t->setFixedHeight(t->heightForWidth(266));
        look(*t, 266, "italian-product-long-word");
        SCOPED_TRACE(status);
        const auto titles = t->findChildren<km::WrappedLabel*>("title");
        ASSERT_EQ(titles.size(), 2);
        for (km::WrappedLabel* title : titles) {
            // QRect::right() is left + width - 1, so the last column inside a tile of 266 pixels
            // is 265. This is why the limits below subtract one.
            const QRect inTile(title->mapTo(t.get(), QPoint()), title->size());
            EXPECT_LE(inTile.right(), t->width() - 1);
            const QStringList lines = title->lines(title->width());
            EXPECT_GE(lines.size(), 2) << title->text().toStdString();
            // These texts have no blanks, so joining the lines with nothing between them must give
            // back the whole text.
            EXPECT_EQ(lines.join(QString()), title->text()) << "every letter, none cut";
            // Drawn at the least size before any word breaks.
            const QFont shown = title->shownFont(title->width());
            EXPECT_EQ(shown.pixelSize(), km::Theme::bodyMedium().pixelSize());
            // Measures each line in the font it is drawn with, to show that the breaks really make
            // it fit.
            for (const QString& line : lines)
                EXPECT_LE(QFontMetrics(shown).horizontalAdvance(line), title->width());
            // The title must also be tall enough for its lines, or the lower ones would be cut
            // off.
            EXPECT_GE(title->height(), title->heightForWidth(title->width()));
        }
        // A text that fits takes one line at the width it asks for.
        km::WrappedLabel fits(QStringLiteral("TAVOLO 4"));
        fits.setFont(km::Theme::titleLarge());
        EXPECT_EQ(fits.lines(fits.sizeHint().width()), QStringList{QStringLiteral("TAVOLO 4")});
        // The cast gives both entries the type QWidget*, which the braced list needs. The first
        // lead is that of the top row.
        for (QWidget* part : {static_cast<QWidget*>(t->findChild<ItalianOrderTileTrailing*>("pill")),
                              t->findChildren<QWidget*>("lead").front()}) {
            const QRect inTile(part->mapTo(t.get(), QPoint()), part->size());
            EXPECT_GE(inTile.left(), 0);
            EXPECT_LE(inTile.right(), t->width() - 1) << "inside the column";
        }
    }
}

// The pill of a started row holds a stopwatch and is 112 pixels wide; otherwise it holds the
// quantity and is 72 wide.
TEST_F(ItalianProductTileTest, PillShowsStopwatchWhileWorkedAndQuantityOtherwise) {
    OrderRow started = row(ProductTypes::Product, "LASAGNA", 3, "started");
    started.item->prodTime = 12;
    auto t = tile(started);
    look(*t, 288, "italian-product-started");
    auto* pill = t->findChild<ItalianOrderTileTrailing*>("pill");
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isWorking());
    EXPECT_EQ(pill->width(), 112);
    auto* watch = pill->findChild<km::StopWatchTimer*>();
    ASSERT_NE(watch, nullptr);
    // The elapsed part changes while the test runs, so only the fixed end is compared: 12 minutes
    // are shown as 12:00.
    EXPECT_TRUE(watch->text().endsWith(" / 12:00")) << watch->text().toStdString();
    EXPECT_EQ(pill->pillColor(), km::Theme::toQColor(km::StatusColors::orange.shade300));
    EXPECT_FALSE(started.prodTime);  // the production time is read, never written into the row

    OrderRow pending = started;
    // The copy differs from the started row in its status alone, so the other pill comes from the
    // status and not from a missing production time.
    pending.kmWorkingStatus.setWorkingStatus("pending");
    auto p = tile(pending);
    auto* quantityPill = p->findChild<ItalianOrderTileTrailing*>("pill");
    EXPECT_EQ(quantityPill->width(), 72);
    EXPECT_NE(quantityPill->findChild<km::QuantityBlock*>(), nullptr);
    EXPECT_EQ(quantityPill->pillColor(), km::Theme::toQColor(km::StatusColors::primaryContainer));
}

// For members of a composed item the nesting level and the status decide whether there is a pill,
// and whether it has the colour of the composed item.
TEST_F(ItalianProductTileTest, PillOfComposedItemMembers) {
    struct Case {
        std::int64_t level;
        const char* status;
        bool drawn;
        bool menuColoured;
    };
    const Case cases[] = {
        {0, "pending", true, true},    // a menu dish: coloured by its composed item
        {1, "pending", false, false},  // a member that is not a menu dish: no pill
        {1, "started", true, false},   // ... unless it is worked
    };
    for (const auto& c : cases) {
        OrderRow r = row(ProductTypes::Product, "PRIMO", 1, c.status, c.level);
        r.composedItemReference.emplace();
        r.composedItemReference->composedItemIndex = 3;
        // The pill is built alone, without a tile around it and with an empty callback, because
        // only its drawing is checked.
        ItalianOrderTileTrailing pill(std::make_shared<const OrderRow>(r), Qt::red, {});
        EXPECT_EQ(pill.isDrawn(), c.drawn) << c.level << c.status;
        EXPECT_EQ(pill.menuColor().has_value(), c.menuColoured) << c.level << c.status;
        // The colour is compared only for the menu dish; for the other cases it is enough that no
        // menu colour is set.
        if (c.menuColoured) {
            EXPECT_EQ(pill.pillColor(), km::Theme::toQColor(km::ComposedItemAvatar::colorFor(3)));
        }
    }
}

// A touch reports the whole top row, nested rows included, whichever line it lands on. The pill
// has a callback of its own.
TEST_F(ItalianProductTileTest, TouchesCallBackWithTheRowAsReceived) {
    OrderRow member = row(ProductTypes::Product, "SECONDO", 1, "pending", 1);
    OrderRow top = row(ProductTypes::Product, "MENU", 1, "started");
    top.child = std::vector<OrderRow>{member};
    auto t = tile(top, true);
    look(*t, 288, "italian-product-menu");
    const auto leads = t->findChildren<QWidget*>("lead");
    ASSERT_EQ(leads.size(), 2);
    EXPECT_NE(qobject_cast<km::BadgeIcon*>(leads[1]), nullptr);  // a nested product is led by a plus

    QTest::mouseClick(leads[0], Qt::LeftButton);  // the check box
    QTest::mouseClick(leads[1], Qt::LeftButton);  // the plus: the tile's own touch
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, QPoint(t->width() / 2, 2));
    // Three clicks give three entries, so a click on a lead is not reported a second time by the
    // tile beneath it.
    ASSERT_EQ(rowTouches.size(), 3u);
    for (const auto& touched : rowTouches) EXPECT_EQ(text(touched), text(top));
    EXPECT_TRUE(productionTouches.empty());

    QTest::mouseClick(t->findChildren<ItalianOrderTileTrailing*>("pill")[0], Qt::LeftButton);
    ASSERT_EQ(productionTouches.size(), 1u);
    EXPECT_EQ(text(productionTouches[0]), text(top));
    // The count is still 3: a click on the pill does not count as a touch of the row.
    EXPECT_EQ(rowTouches.size(), 3u);
}

// Without start/stop a pending row is led by a check box. With start/stop, or once the row is
// delivered, an icon takes its place.
TEST_F(ItalianProductTileTest, LeadIconWithStartStopOrWhenDelivered) {
    struct Case {
        bool startStop;
        const char* status;
        LeadButton::Kind kind;
        MaterialIcon icon;
    };
    const Case cases[] = {
        {true, "pending", LeadButton::Kind::icon, MaterialIcon::playArrow},
        {true, "started", LeadButton::Kind::icon, MaterialIcon::stop},
        {false, "delivered", LeadButton::Kind::icon, km::ItalianMode::getIcon("delivered")},
        {false, "pending", LeadButton::Kind::checkBox, MaterialIcon::checkBox},
    };
    for (const auto& c : cases) {
        // Set before the tile is built, so that its lead is created under the settings of this
        // case.
        useMonitor(c.startStop, false);
        auto t = tile(row(ProductTypes::Product, "PIZZA", 1, c.status));
        auto* lead = t->findChild<LeadButton*>("lead");
        ASSERT_NE(lead, nullptr);
        EXPECT_EQ(lead->kind(), c.kind) << c.status;
        // The icon is compared only where one is drawn; for a check box the kind alone is tested.
        if (c.kind == LeadButton::Kind::icon) {
            EXPECT_EQ(lead->icon(), c.icon) << c.status;
        }
    }
}

}  // namespace
