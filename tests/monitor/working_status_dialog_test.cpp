#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "dialog_fixture.h"
#include "monitor/working_status_helper.h"

using km::DialogRoute;
using km::WorkingStatusHelper;

namespace {

QStringList labels(const std::vector<WorkingStatusHelper::Option>& options) {
    QStringList result;
    for (const auto& o : options) result << o.label;
    return result;
}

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
    for (const auto& c : cases)
        EXPECT_EQ(labels(WorkingStatusHelper::options(c.delivered, c.current, c.block, c.startStop)), c.shown)
            << c.current << " block " << c.block.value_or("none") << " delivery " << c.delivered
            << " start/stop " << c.startStop;

    const auto all = WorkingStatusHelper::options(true, "pending", std::nullopt, true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].correctionType, "NotWorkingOnRow");
    EXPECT_EQ(all[1].correctionType, "StartWorkingOnRow");
    EXPECT_EQ(all[2].correctionType, "StopWorkingOnRow");
    EXPECT_EQ(WorkingStatusHelper::options(true, "stopped", std::nullopt, false)[1].correctionType,
              "Delivered");
}

TEST(WorkingStatusOptions, StatusColoursAndIcons) {
    using km::MaterialIcon;
    EXPECT_FALSE(km::workingStatusColor("pending"));
    EXPECT_FALSE(km::workingStatusColor("other"));
    EXPECT_EQ(km::workingStatusColor("started")->shade900, QColor(0xE65100));
    EXPECT_EQ(km::workingStatusColor("stopped")->shade200, QColor(0xA5D6A7));
    EXPECT_EQ(km::workingStatusColor("delivered")->base, QColor(0x673AB7));
    EXPECT_EQ(WorkingStatusHelper::getIcon("pending"), MaterialIcon::radioButtonOff);
    EXPECT_EQ(WorkingStatusHelper::getIcon("started"), MaterialIcon::timelapse);
    EXPECT_EQ(WorkingStatusHelper::getIcon("stopped"), MaterialIcon::checkCircle);
    EXPECT_EQ(WorkingStatusHelper::getIcon("delivered"), MaterialIcon::dinnerDining);
    EXPECT_EQ(WorkingStatusHelper::getIcon("x"), MaterialIcon::helpOutline);
}

class WorkingStatusDialog : public DialogFixture {
  protected:
    static QWidget* entry(DialogRoute* route, const QString& label) {
        for (auto* w : route->findChildren<QWidget*>(QStringLiteral("statusEntry")))
            if (w->accessibleName() == label) return w;
        return nullptr;
    }
};

TEST_F(WorkingStatusDialog, TouchHandsTheChoiceBeforeClosing) {
    std::vector<std::string> chosen;
    bool openWhenChosen = false;
    auto task = WorkingStatusHelper::askForStatusAction(
        &window, true,
        [&](const std::string& type) {
            chosen.push_back(type);
            openWhenChosen = DialogRoute::top(QStringLiteral("WorkingStatusAction")) != nullptr;
        },
        "stopped");
    auto* route = DialogRoute::top(QStringLiteral("WorkingStatusAction"));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Seleziona stato"));
    EXPECT_EQ(route->content()->width(), 160);
    ASSERT_EQ(route->findChildren<QWidget*>(QStringLiteral("statusEntry")).size(), 2);
    auto* delivered = entry(route, QStringLiteral("Consegnato"));
    ASSERT_NE(delivered, nullptr);
    route->grab().save(QStringLiteral("/tmp/km_working_status_dialog.png"));
    QTest::mouseClick(delivered, Qt::LeftButton);
    ASSERT_TRUE(settled(task));
    EXPECT_EQ(chosen, std::vector<std::string>{"Delivered"});
    EXPECT_TRUE(openWhenChosen);
}

TEST_F(WorkingStatusDialog, ClosedWithoutChoiceCallsNothing) {
    int calls = 0;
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
