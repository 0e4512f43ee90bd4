/*
 * Checks which working statuses can be chosen from a given one, the colour and icon of each
 * status, the cleaning of outside text into title lines, and the dialog that joins these. The
 * plain functions are tested on tables of cases, without a window. The dialog tests open the
 * dialog on the fixture's window, find it by its route name and end it by a touch on an entry or
 * outside it. They wait for the task to settle before they judge what the callback received.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "dialog_fixture.h"
#include "model/orders/order_location.h"
#include "monitor/theme.h"
#include "monitor/widgets/bounded_text.h"
#include "monitor/widgets/target_title.h"
#include "monitor/working_status_helper.h"

using km::DialogRoute;
using km::TargetTitle;
using km::WorkingStatusHelper;

namespace {

// Keeps the order of the options, so comparing with a list checks both which entries are offered
// and how they are sorted.
QStringList labels(const std::vector<WorkingStatusHelper::Option>& options) {
    QStringList result;
    for (const auto& o : options) result << o.label;
    return result;
}

// The current status is not offered again. Iniziato needs start/stop, Consegnato needs delivery
// and a stopped status, and the block takes away the status it names. For example, pending with
// start/stop gives three entries, and a block on started leaves Non lavorato and Concluso. A block
// that names no known status takes away Non lavorato, just as pending does, and a delivered status
// blocked on pending leaves an empty list.
TEST(WorkingStatusOptions, FollowStatusDeliveryStartStopAndCourse) {
    struct Case {
        const char* current;
        bool delivered, startStop;
        std::optional<std::string> block;
        QStringList shown;
    };
    const QString no = QStringLiteral("Non lavorato"), started = QStringLiteral("Iniziato"),
                  done = QStringLiteral("Concluso"), given = QStringLiteral("Consegnato");
    const Case cases[] = {
        {"pending", true, false, std::nullopt, {no, done}},
        {"pending", false, true, std::nullopt, {no, started, done}},
        {"started", true, false, std::nullopt, {no, done}},
        {"started", true, true, std::nullopt, {no, done}},
        {"stopped", true, true, std::nullopt, {no, given}},
        {"stopped", false, true, std::nullopt, {no}},
        {"delivered", true, true, std::nullopt, {no}},
        {"pending", true, false, "pending", {done}},
        {"pending", true, true, "pending", {started, done}},
        {"pending", true, true, "started", {no, done}},
        {"started", true, false, "stopped", {no}},
        {"stopped", true, false, "delivered", {no}},
        {"stopped", true, false, "anything", {given}},
        {"delivered", true, false, "pending", {}},
    };
    // Many rows share a status, so the failure text repeats all four inputs to tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ(labels(WorkingStatusHelper::options(c.delivered, c.current, c.block, c.startStop)), c.shown)
            << c.current << " block " << c.block.value_or("none") << " delivery " << c.delivered
            << " start/stop " << c.startStop;

    // The label is what the user reads, while the correction type is what the dialog hands to its
    // callback. The size is asserted first because the indexes below would otherwise read past the
    // end.
    const auto all = WorkingStatusHelper::options(true, "pending", std::nullopt, true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].correctionType, "NotWorkingOnRow");
    EXPECT_EQ(all[1].correctionType, "StartWorkingOnRow");
    EXPECT_EQ(all[2].correctionType, "StopWorkingOnRow");
    // With delivery, a stopped status gives Non lavorato at index 0 and Consegnato at index 1,
    // even when start/stop is off.
    EXPECT_EQ(WorkingStatusHelper::options(true, "stopped", std::nullopt, false)[1].correctionType,
              "Delivered");
}

TEST(WorkingStatusOptions, StatusColoursAndIcons) {
    using km::MaterialIcon;
    // Pending and an unknown status have no colour, so a caller has to test the result before it
    // reads a shade.
    EXPECT_FALSE(km::workingStatusColor("pending"));
    EXPECT_FALSE(km::workingStatusColor("other"));
    // Each line reads another shade of its colour. QColor ignores the top byte of a plain RGB
    // number, so the expected colours are opaque.
    EXPECT_EQ(km::workingStatusColor("started")->shade900, QColor(0xE65100));
    EXPECT_EQ(km::workingStatusColor("stopped")->shade200, QColor(0xA5D6A7));
    EXPECT_EQ(km::workingStatusColor("delivered")->base, QColor(0x673AB7));
    EXPECT_EQ(WorkingStatusHelper::getIcon("pending"), MaterialIcon::radioButtonOff);
    EXPECT_EQ(WorkingStatusHelper::getIcon("started"), MaterialIcon::timelapse);
    EXPECT_EQ(WorkingStatusHelper::getIcon("stopped"), MaterialIcon::checkCircle);
    EXPECT_EQ(WorkingStatusHelper::getIcon("delivered"), MaterialIcon::dinnerDining);
    // An unknown status still gets an icon, unlike the colour, which is absent for it.
    EXPECT_EQ(WorkingStatusHelper::getIcon("x"), MaterialIcon::helpOutline);
}

class WorkingStatusDialog : public DialogFixture {
  protected:
    // All entries share one object name, so the accessible name tells them apart. Gives null when
    // the label is not offered, which the caller must check before clicking.
    static QWidget* entry(DialogRoute* route, const QString& label) {
        for (auto* w : route->findChildren<QWidget*>(QStringLiteral("statusEntry")))
            if (w->accessibleName() == label) return w;
        return nullptr;
    }
};

// A text from outside, of any length or make, gives a title line of at most 40 characters of a few
// code units each, with nothing in it that breaks the line or turns the text around.
TEST(DialogTargetTitle, ATextFromOutsideStandsOnOneBoundedLine) {
    const QString ellipsis(QChar(0x2026));
    // Repeats whole pieces of UTF-8, so a character of several bytes is not split by the test
    // itself.
    const auto times = [](std::string_view piece, std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += piece;
        return text;
    };
    const auto utf8 = [](const std::string& text) { return QString::fromUtf8(text.c_str()); };
    struct Case {
        const char* what;
        std::string text;
        std::optional<QString> line;  // none: only the bounds are checked
    };
    const Case cases[] = {
        {"a table", "Tavolo 8", QStringLiteral("Tavolo 8")},
        {"blanks and line feeds", "  Tavolo\n\t 8\r\n", QStringLiteral("Tavolo 8")},
        {"control characters",
         "Tavolo\x01\x1b"
         "8",
         QStringLiteral("Tavolo 8")},
        {"a bidi override and an isolate", "\u202E8 olovaT\u2066x\u2069", QStringLiteral("8 olovaTx")},
        {"a line separator", "Tavolo\u20288", QStringLiteral("Tavolo 8")},
        {"forty characters", times("é", 40), QString(40, QChar(0xE9))},
        {"100,000 letters", times("A", 100000), QString(40, QLatin1Char('A')) + ellipsis},
        {"100,000 words", times("ab ", 100000), utf8(times("ab ", 13)) + "a" + ellipsis},
        {"100,000 line feeds", times("\n", 100000), QString()},
        {"100,000 control characters", times("\x07", 100000), QString()},
        {"100,000 bidi overrides", times("\u202E", 100000), QString()},
        // A mark too many on a letter is left out.
        {"a letter under 100,000 combining marks", "e" + times("\u0301", 100000),
         QStringLiteral("e") + QString(km::kCharacterUnits - 1, QChar(0x301)) + ellipsis},
        {"30,000 combining marks on each of two letters",
         "a" + times("\u0308", 30000) + "o" + times("\u0308", 30000), std::nullopt},
        {"1,000 combining marks on each of many letters", times("a" + times("\u0308", 1000), 100),
         std::nullopt},
        // A cut never splits a character of two UTF-16 units.
        {"fifty pizzas", times("\U0001F355", 50), utf8(times("\U0001F355", 40)) + ellipsis},
    };
    for (const Case& c : cases) {
        const QString line = km::titleLine(c.text);
        // The bound counts UTF-16 units: 40 characters of up to 8 units and one for the ellipsis,
        // 321 in all. Forty pizzas take 80 units, so a limit on units alone would not show where
        // the cut falls.
        EXPECT_LE(line.size(), 40 * 8 + 1) << c.what;
        // Line feeds are in the control category and bidi marks in the format category. The line
        // separator U+2028 is in neither, so its own row checks it by the exact line.
        for (const QChar ch : line)
            EXPECT_TRUE(ch.category() != QChar::Other_Control && ch.category() != QChar::Other_Format)
                << c.what;
        if (c.line) {
            EXPECT_EQ(line, *c.line) << c.what;
        }
    }
}

TEST(DialogTargetTitle, PartsNameTheTableTheOrderAndWhatIsTouched) {
    km::OrderLocation location;
    location.table.emplace().descrizione = "Tavolo 8";
    // The table name is put in capitals and the order number gets its prefix, but the last part
    // keeps its case, as the dish name below shows.
    EXPECT_EQ(km::targetParts(&location, std::string("108"), "PORTATA URGENTE"),
              (QStringList{"TAVOLO 8", "ORDINE 108", "PORTATA URGENTE"}));
    EXPECT_EQ(km::targetParts(&location, std::string("108"), "Risotto ai funghi"),
              (QStringList{"TAVOLO 8", "ORDINE 108", "Risotto ai funghi"}));
    // What a location, an order or a dish lacks is left out.
    EXPECT_EQ(km::targetParts(nullptr, std::string("7"), "PORTATA 1"),
              (QStringList{"ORDINE 7", "PORTATA 1"}));
    // An order or a text of blanks alone counts as missing, so no bare "ORDINE" is left behind.
    EXPECT_EQ(km::targetParts(&location, std::string(" "), "\n"), (QStringList{"TAVOLO 8"}));
    // The table itself is still set here; only its description is gone, and that is enough to drop
    // the part.
    location.table->descrizione.reset();
    EXPECT_EQ(km::targetParts(&location, std::nullopt, "PORTATA 2"), (QStringList{"PORTATA 2"}));
}

TEST_F(WorkingStatusDialog, ItsTitleNamesWhatItActsOnWithinTheDialogsWidth) {
    struct Case {
        const char* name;
        QStringList target;
        QStringList lines;  // empty: only the bounds are checked
    };
    const std::string longName(100000, 'W');
    // Short parts share a line, as T1 and ORDINE 7 do, while longer ones get a line each. The long
    // name goes through targetParts first, which bounds it to 40 letters and an ellipsis before
    // the other parts are added.
    const Case cases[] = {
        {"urgent-course",
         {"TAVOLO 8", "ORDINE 108", "PORTATA URGENTE"},
         {"TAVOLO 8", "ORDINE 108", "PORTATA URGENTE"}},
        {"short", {"T1", "ORDINE 7", "PORTATA 1"}, {"T1 · ORDINE 7", "PORTATA 1"}},
        {"long-dish", {"TAVOLO 8", "ORDINE 108", "Risotto ai funghi porcini e tartufo"}, {}},
        {"long-table",
         km::targetParts(nullptr, std::nullopt, longName) << "ORDINE 108"
                                                          << "PORTATA 1",
         {}},
    };
    for (const Case& c : cases) {
        // Pending with delivery, blocked on pending and without start/stop, leaves Concluso as the
        // one option, so the height measured below is mostly that of the title.
        auto task = WorkingStatusHelper::askForStatusAction(
            &window, true, [](const std::string&) {}, "pending", std::string("pending"), false, c.target);
        auto* route = DialogRoute::top(QStringLiteral("WorkingStatusAction"));
        ASSERT_NE(route, nullptr) << c.name;
        EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                  QStringLiteral("Seleziona stato"));
        auto* title = route->findChild<TargetTitle*>();
        ASSERT_NE(title, nullptr) << c.name;
        // The text is the whole title in one piece; lines() tells how it was broken to fit the
        // width.
        EXPECT_EQ(title->text(), c.target.join(" · ")) << c.name;
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(title->lines(), c.lines) << c.name;
        }
        // The dialog keeps its width, and its title a few lines of it.
        route->adjustSize();
        EXPECT_EQ(route->content()->width(), 160) << c.name;
        EXPECT_LE(title->lines().size(), 6) << c.name;
        // The widths must be measured in the title's own font, or the comparison with its width
        // would mean nothing.
        const QFontMetrics metrics(title->font());
        for (const QString& line : title->lines())
            EXPECT_LE(metrics.horizontalAdvance(line), title->width())
                << c.name << ": " << line.toStdString();
        EXPECT_LE(route->content()->sizeHint().height(), 400) << c.name;
        // The picture is for looking at; no check depends on it.
        route->grab().save(QStringLiteral("/tmp/shots/working-status-title-%1.png").arg(c.name));
        // Each pass closes its dialog and waits for the end, so the next lookup by name finds the
        // dialog just opened.
        clickOutside(route);
        ASSERT_TRUE(settled(task)) << c.name;
    }
}

TEST_F(WorkingStatusDialog, TouchHandsTheChoiceBeforeClosing) {
    std::vector<std::string> chosen;
    // Starts as false, so the last check also fails if the callback is not called at all.
    bool openWhenChosen = false;
    // The callback refers to local variables, so the task has to settle before the test ends.
    auto task = WorkingStatusHelper::askForStatusAction(
        &window, true,
        [&](const std::string& type) {
            chosen.push_back(type);
            // Looks the dialog up while the callback runs, which is the one moment that shows
            // whether the choice comes before the closing.
            openWhenChosen = DialogRoute::top(QStringLiteral("WorkingStatusAction")) != nullptr;
        },
        "stopped");
    auto* route = DialogRoute::top(QStringLiteral("WorkingStatusAction"));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Seleziona stato"));
    EXPECT_EQ(route->content()->width(), 160);
    // A stopped status with delivery offers Non lavorato and Consegnato.
    ASSERT_EQ(route->findChildren<QWidget*>(QStringLiteral("statusEntry")).size(), 2);
    auto* delivered = entry(route, QStringLiteral("Consegnato"));
    ASSERT_NE(delivered, nullptr);
    route->grab().save(QStringLiteral("/tmp/km_working_status_dialog.png"));
    QTest::mouseClick(delivered, Qt::LeftButton);
    ASSERT_TRUE(settled(task));
    // Comparing the whole list proves a single call, made with the correction type and not with
    // the label.
    EXPECT_EQ(chosen, std::vector<std::string>{"Delivered"});
    EXPECT_TRUE(openWhenChosen);
}

TEST_F(WorkingStatusDialog, ClosedWithoutChoiceCallsNothing) {
    int calls = 0;
    // Delivered, blocked on pending, leaves nothing to choose. The dialog opens all the same, with
    // no entries, and a click outside is enough to end the task.
    auto task = WorkingStatusHelper::askForStatusAction(
        &window, true, [&](const std::string&) { ++calls; }, "delivered", std::string("pending"));
    auto* route = DialogRoute::top(QStringLiteral("WorkingStatusAction"));
    ASSERT_NE(route, nullptr);
    EXPECT_TRUE(route->findChildren<QWidget*>(QStringLiteral("statusEntry")).isEmpty());
    clickOutside(route);
    ASSERT_TRUE(settled(task));
    EXPECT_EQ(calls, 0);
}

}  // namespace
