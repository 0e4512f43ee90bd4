/*
 * Checks how ItalianMode turns working statuses into what the monitor needs: one summary status
 * for a list of rows, the correction that a touch on a row stands for, and the icon to show. The
 * summary also depends on the current terminal, which is global, so the fixture resets it around
 * each test and the summary test resets it again for each case. The correction and icon checks
 * pass their inputs as arguments.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <QTemporaryDir>

#include "foundation/shared_preferences_helper.h"
#include "model/orders/order_row.h"
#include "model/shop/terminal.h"
#include "monitor/italian/italian_mode.h"

using km::ItalianMode;
using km::MaterialIcon;
using km::OrderRow;
using km::Terminal;

namespace {

class StatusRules : public ::testing::Test {
  protected:
    // The preferences go to a temporary folder that belongs to this test's fixture object. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        km::SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        Terminal::resetForTests();
    }
    void TearDown() override {
        Terminal::resetForTests();
        km::SharedPreferencesHelper::resetForTests();
    }
    // The current terminal: without a kitchen-monitor section, or with one and the flag.
    static void useTerminal(std::optional<bool> startStop) {
        // Works on a copy of the current terminal and then installs it. With no flag given the
        // copy keeps whatever section it had, so the caller must reset the terminal first to get
        // one without a section.
        Terminal t = *Terminal::me();
        if (startStop) {
            t.kitchenMonitor.emplace();
            t.kitchenMonitor->startStopEnabled = *startStop;
        }
        Terminal::setMe(std::move(t));
    }
    static std::vector<OrderRow> rows(std::initializer_list<const char*> statuses) {
        std::vector<OrderRow> result;
        for (const char* s : statuses) {
            // Rows differ in nothing but their status, so the status alone accounts for the
            // summary.
            auto row = OrderRow::create(1, 0, 1);
            row.kmWorkingStatus.setWorkingStatus(s);
            result.push_back(std::move(row));
        }
        return result;
    }
    QTemporaryDir dir;
};

TEST_F(StatusRules, ListStatus) {
    struct Case {
        std::initializer_list<const char*> statuses;
        std::optional<bool> startStop;  // none: no kitchen-monitor section
        const char* summary;
    };
    // Delivered rows count only when every row is delivered: "delivered" with "stopped" gives
    // "stopped". A mix of "started" and "stopped" gives "started" with the flag on, but "pending"
    // with it off or without a section. An empty list and an unknown status also give "pending".
    const Case cases[] = {
        {{}, std::nullopt, "pending"},
        {{}, true, "pending"},
        {{"started", "stopped"}, false, "pending"},
        {{"started", "stopped"}, std::nullopt, "pending"},
        {{"started", "stopped"}, true, "started"},
        {{"delivered", "pending", "delivered"}, true, "pending"},
        {{"delivered", "stopped"}, false, "stopped"},
        {{"delivered", "delivered"}, false, "delivered"},
        {{"delivered", "started"}, true, "started"},
        {{"cooking"}, true, "pending"},
    };
    for (const auto& c : cases) {
        // Without this, the fourth case, which wants no section, would inherit the one set by the
        // third.
        Terminal::resetForTests();
        useTerminal(c.startStop);
        EXPECT_EQ(ItalianMode::getOrderRowListStatus(rows(c.statuses)), c.summary)
            << "case ending " << c.summary << " of " << c.statuses.size() << " rows";
    }
}

TEST_F(StatusRules, CorrectionOfATouchAndIcons) {
    struct Case {
        const char* status;
        bool itsDone, startStop;
        const char* correction;
    };
    // For a pending row, start/stop decides first: with it on the touch starts the row, done or
    // not; with it off, done chooses between stop and not working.
    const Case cases[] = {
        {"pending", true, false, "StopWorkingOnRow"},   {"pending", false, false, "NotWorkingOnRow"},
        {"pending", false, true, "StartWorkingOnRow"},  {"pending", true, true, "StartWorkingOnRow"},
        {"started", false, false, "StopWorkingOnRow"},  {"stopped", true, true, "NotWorkingOnRow"},
        {"delivered", false, true, "StopWorkingOnRow"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItalianMode::getNewCorrectionStatus(c.status, c.itsDone, c.startStop), c.correction)
            << c.status << " done " << c.itsDone << " start/stop " << c.startStop;
    // With the status alone the answer equals that of the first case, done without start/stop.
    EXPECT_EQ(ItalianMode::getNewCorrectionStatus("pending"), "StopWorkingOnRow");
    // Statuses match by exact case, and an unknown one throws here, whereas the summary falls back
    // to "pending" and the icon to an error sign.
    EXPECT_THROW(ItalianMode::getNewCorrectionStatus("Pending"), std::invalid_argument);
    EXPECT_THROW(ItalianMode::getNewCorrectionStatus(""), std::invalid_argument);

    struct IconCase {
        const char* status;
        MaterialIcon own, fromAnotherPrinter;
    };
    // Another printer's row shows the clock while pending or started; from "stopped" on, both
    // columns agree.
    const IconCase icons[] = {
        {"pending", MaterialIcon::playArrow, MaterialIcon::schedule},
        {"started", MaterialIcon::stop, MaterialIcon::schedule},
        {"stopped", MaterialIcon::checkBox, MaterialIcon::checkBox},
        {"delivered", MaterialIcon::dinnerDining, MaterialIcon::dinnerDining},
        {"other", MaterialIcon::error, MaterialIcon::error},
    };
    for (const auto& c : icons) {
        EXPECT_EQ(ItalianMode::getIcon(c.status), c.own) << c.status;
        EXPECT_EQ(ItalianMode::getIcon(c.status, true), c.fromAnotherPrinter) << c.status;
    }
}

}  // namespace
