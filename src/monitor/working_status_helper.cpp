/*
 * Works out which status corrections can be chosen for a row and shows them in a dialog.
 * askForStatusAction() gets its list from options() and builds one entry for each option;
 * statusOf() turns the option's correction type into a status, from which getIcon() and
 * workingStatusColor() take the look. The dialog changes no status itself: it hands the chosen
 * correction type to the caller's callback.
 */
#include "working_status_helper.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "functions_ui.h"
#include "model/orders/order_row_correction.h"
#include "model/orders/order_row_working_status.h"
#include "theme.h"
#include "widgets/list_entry.h"
#include "widgets/target_title.h"

namespace km {

namespace {

using C = OrderRowCorrection;
using WS = OrderRowWorkingStatus;

constexpr int kPanelWidth = 160;
// Kept free on each side of the target's title, which leaves it 160 - 2 * 8 = 144 pixels.
constexpr int kTargetMargin = 8;

// One touchable entry of the dialog: the icon of the status it leads to and the label, on the
// light shade of that status's colour.
ListEntry* statusEntry(const WorkingStatusHelper::Option& option, std::function<void()> onTap,
                       QWidget* parent) {
    // The look is that of the status the entry leads to, not the current one. "Non lavorato" leads
    // to pending, which has no colour, so its icon is a translucent black and its background stays
    // unset.
    const std::string_view status = WorkingStatusHelper::statusOf(option.correctionType);
    const auto color = workingStatusColor(status);
    auto* icon =
        new IconView(WorkingStatusHelper::getIcon(status), color ? color->shade900 : Theme::black54(), 24);
    auto* entry = new ListEntry(QStringLiteral("statusEntry"), icon, option.label, Theme::bodyMedium(),
                                std::move(onTap), parent);
    if (color)
        entry->setStyleSheet(QStringLiteral("#statusEntry { background: %1; }").arg(color->shade200.name()));
    return entry;
}

}  // namespace

std::optional<WorkingStatusColor> workingStatusColor(std::string_view status) {
    if (status == WS::kStarted)
        return WorkingStatusColor{QColor(0xFF9800), QColor(0xFFCC80), QColor(0xE65100)};
    if (status == WS::kStopped)
        return WorkingStatusColor{QColor(0x4CAF50), QColor(0xA5D6A7), QColor(0x1B5E20)};
    if (status == WS::kDelivered)
        return WorkingStatusColor{QColor(0x673AB7), QColor(0xB39DDB), QColor(0x311B92)};
    // Callers need a look of their own for this case, as statusEntry() has.
    return std::nullopt;
}

// Pending with start/stop gives "Non lavorato", "Iniziato", "Concluso"; started gives "Non
// lavorato", "Concluso"; stopped with delivery enabled gives "Non lavorato", "Consegnato";
// delivered leaves "Non lavorato" alone.
std::vector<WorkingStatusHelper::Option> WorkingStatusHelper::options(
    bool deliveredEnabled, std::string_view currentStatus, const std::optional<std::string>& blockStatus,
    bool startStopEnabled) {
    std::vector<Option> result;
    result.push_back({std::string(C::kNotWorkingOnRow), QStringLiteral("Non lavorato")});
    if (currentStatus == WS::kPending && startStopEnabled)
        result.push_back({std::string(C::kStartWorkingOnRow), QStringLiteral("Iniziato")});
    if (currentStatus != WS::kStopped && currentStatus != WS::kDelivered)
        result.push_back({std::string(C::kStopWorkingOnRow), QStringLiteral("Concluso")});
    if (currentStatus == WS::kStopped && deliveredEnabled)
        result.push_back({std::string(C::kDelivered), QStringLiteral("Consegnato")});

    // No block status removes nothing, while a pending or unknown one removes "Non lavorato". A
    // pending row in a started block loses "Iniziato" and keeps "Non lavorato" and "Concluso". The
    // list can end up empty: a delivered row in a pending block has nothing left to choose. This
    // mapping is the reverse of statusOf(), so a new status has to go into both.
    if (blockStatus) {
        std::string_view removed = C::kNotWorkingOnRow;
        if (*blockStatus == WS::kStarted)
            removed = C::kStartWorkingOnRow;
        else if (*blockStatus == WS::kStopped)
            removed = C::kStopWorkingOnRow;
        else if (*blockStatus == WS::kDelivered)
            removed = C::kDelivered;
        std::erase_if(result, [&](const Option& o) { return o.correctionType == removed; });
    }
    return result;
}

// An unknown correction type falls to pending along with "Non lavorato", so the entries never get
// the question mark of getIcon().
std::string_view WorkingStatusHelper::statusOf(std::string_view correctionType) {
    if (correctionType == C::kStartWorkingOnRow) return WS::kStarted;
    if (correctionType == C::kStopWorkingOnRow) return WS::kStopped;
    if (correctionType == C::kDelivered) return WS::kDelivered;
    return WS::kPending;
}

MaterialIcon WorkingStatusHelper::getIcon(std::string_view status) {
    if (status == WS::kPending) return MaterialIcon::radioButtonOff;
    if (status == WS::kStarted) return MaterialIcon::timelapse;
    if (status == WS::kStopped) return MaterialIcon::checkCircle;
    if (status == WS::kDelivered) return MaterialIcon::dinnerDining;
    return MaterialIcon::helpOutline;
}

QCoro::Task<void> WorkingStatusHelper::askForStatusAction(QWidget* context, bool deliveredEnabled,
                                                          std::function<void(const std::string&)> onChosen,
                                                          std::string currentStatus,
                                                          std::optional<std::string> blockStatus,
                                                          bool startStopEnabled, QStringList target) {
    // `shown`, like the parameters taken by value, lives in the coroutine's frame until the dialog
    // is over. That is what lets `build` capture by reference; a reference parameter here could
    // dangle once the caller goes on.
    const auto shown = options(deliveredEnabled, currentStatus, blockStatus, startStopEnabled);
    // Named before the wait: g++ 12 destroys a lambda made inside a co_await expression twice.
    const auto build = [&](DialogRoute& route) {
        // Made without a parent and handed over by the return; the title, divider and entries are
        // its children and go with it.
        auto* panel = new QFrame;
        panel->setObjectName(QStringLiteral("workingStatusPanel"));
        panel->setFixedWidth(kPanelWidth);
        panel->setStyleSheet(QStringLiteral("#workingStatusPanel { background: %1; border-radius: 12px; }")
                                 .arg(Theme::dialogSurface().name()));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 24);
        layout->setSpacing(0);
        auto* title = new QLabel(QStringLiteral("Seleziona stato"), panel);
        title->setObjectName(QStringLiteral("dialogTitle"));
        // The large title style, narrowed to fit the dialog's 160 width.
        QFont titleFont = Theme::titleLarge();
        titleFont.setPixelSize(18);
        title->setFont(titleFont);
        title->setAlignment(Qt::AlignCenter);
        layout->addSpacing(16);
        layout->addWidget(title);
        // What the options act on, so that a touch that landed on another order shows before it
        // is confirmed.
        if (!target.isEmpty()) {
            layout->addSpacing(8);
            layout->addWidget(
                new TargetTitle(target, kPanelWidth - 2 * kTargetMargin, Theme::labelLarge(), panel), 0,
                Qt::AlignHCenter);
        }
        layout->addSpacing(16);
        auto* divider = new QFrame(panel);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::outline().name()));
        layout->addWidget(divider);
        for (const auto& option : shown) {
            const std::string type = option.correctionType;
            layout->addWidget(statusEntry(
                option,
                [&route, onChosen, type] {
                    // The callback runs while the dialog is still open, and an empty one is
                    // skipped. Each entry holds its own copies of the callback and the type, but
                    // only a reference to the route, which must outlive the entries.
                    if (onChosen) onChosen(type);
                    route.pop();
                },
                panel));
        }
        return panel;
    };
    QCoro::Task<std::any> dialog =
        Functions::showCustomDialog(build, context, QStringLiteral("WorkingStatusAction"));
    // The dialog's result is dropped, since the choice has already gone through onChosen; closing
    // without a choice calls nothing.
    co_await dialog;
}

}  // namespace km
