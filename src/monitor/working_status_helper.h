#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "monitor/widgets/material_icon.h"

class QWidget;

namespace km {

// The colour of a kitchen working status in every kitchen view, in three shades.
struct WorkingStatusColor {
    QColor base;
    QColor shade200;
    QColor shade900;
};

// Orange for "started", green for "stopped", deep purple for "delivered"; none for "pending" and
// anything else.
std::optional<WorkingStatusColor> workingStatusColor(std::string_view status);

// Lets a cook choose the next working-status correction of a row, a course or a dish tile.
class WorkingStatusHelper {
  public:
    // One option of the dialog: the correction type and its label.
    struct Option {
        std::string correctionType;
        QString label;
        friend bool operator==(const Option&, const Option&) = default;
    };

    // The options for the current status, in the order shown: "Non lavorato" always,
    // "Iniziato" for a pending status with start/stop, "Concluso" unless stopped or delivered,
    // "Consegnato" for a stopped status when delivery may be recorded; then a course's status
    // removes the one option it already stands for.
    static std::vector<Option> options(bool deliveredEnabled, std::string_view currentStatus,
                                       const std::optional<std::string>& blockStatus, bool startStopEnabled);

    // The working status a correction type leads to.
    static std::string_view statusOf(std::string_view correctionType);

    // The icon of a status: an empty circle (pending), a timelapse (started), a check in a circle
    // (stopped), a plate (delivered), a question mark for anything else.
    static MaterialIcon getIcon(std::string_view status);

    // Shows the options in the dialog "WorkingStatusAction" over `context`, its title naming what
    // they act on (`target`, see targetParts) under "Seleziona stato"; a touch on one hands its
    // correction type to `onChosen` and then closes the dialog. Completes once the dialog has
    // closed, however it closed.
    static QCoro::Task<void> askForStatusAction(QWidget* context, bool deliveredEnabled,
                                                std::function<void(const std::string&)> onChosen,
                                                std::string currentStatus,
                                                std::optional<std::string> blockStatus = std::nullopt,
                                                bool startStopEnabled = false, QStringList target = {});
};

}  // namespace km
