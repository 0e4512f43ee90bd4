#include "display_mode_views.h"

#include "monitor/chinese/chinese_mode.h"
#include "monitor/italian/italian_mode.h"

namespace km {

namespace {

DisplayModeViews standardViews() {
    DisplayModeViews v;
    v.makeItalian = [](std::vector<KitchenOrder> orders, QWidget* parent) -> QWidget* {
        return new ItalianMode(std::move(orders), parent);
    };
    v.setOrders = [](QWidget* view, std::vector<KitchenOrder> orders) {
        static_cast<ItalianMode*>(view)->setOrders(std::move(orders));
    };
    v.makeChinese = [](std::vector<KitchenOrderGroup> groups, QWidget* parent) -> QWidget* {
        return new ChineseMode(std::move(groups), parent);
    };
    v.setGroups = [](QWidget* view, std::vector<KitchenOrderGroup> groups) {
        static_cast<ChineseMode*>(view)->setGroups(std::move(groups));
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
