#include "display_mode_views.h"

#include <QLabel>

#include "monitor/italian/italian_mode.h"

#include "monitor/italian/italian_mode.h"

namespace km {

namespace {

// Stands in for the chinese mode until its view is part of the application: the number of dishes
// it would show.
class StandInModeView : public QLabel {
  public:
    StandInModeView(const char* mode, std::size_t count, QWidget* parent) : QLabel(parent), _mode(mode) {
        setAlignment(Qt::AlignCenter);
        show(count);
    }
    void show(std::size_t count) { setText(QStringLiteral("%1: %2").arg(QLatin1String(_mode)).arg(count)); }

  private:
    const char* _mode;
};

DisplayModeViews standardViews() {
    DisplayModeViews v;
    v.makeItalian = [](std::vector<KitchenOrder> orders, QWidget* parent) -> QWidget* {
        return new ItalianMode(std::move(orders), parent);
    };
    v.setOrders = [](QWidget* view, std::vector<KitchenOrder> orders) {
        static_cast<ItalianMode*>(view)->setOrders(std::move(orders));
    };
    v.makeChinese = [](std::vector<KitchenOrderGroup> groups, QWidget* parent) -> QWidget* {
        return new StandInModeView("chinese", groups.size(), parent);
    };
    v.setGroups = [](QWidget* view, std::vector<KitchenOrderGroup> groups) {
        static_cast<StandInModeView*>(view)->show(groups.size());
    };
    return v;
}

}  // namespace

DisplayModeViews& DisplayModeViews::current() {
    static DisplayModeViews views = standardViews();
    return views;
}

void DisplayModeViews::reset() {
    current() = standardViews();
}

}  // namespace km
