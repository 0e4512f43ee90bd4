/*
 * Supplies the functions that build and refresh the two display modes as one replaceable table
 * shared by the whole process. A view made by one of the make functions goes back to the matching
 * set function.
 */
#include "display_mode_views.h"

#include "monitor/chinese/chinese_mode.h"
#include "monitor/italian/italian_mode.h"

namespace km {

namespace {

DisplayModeViews standardViews() {
    using Orders = DisplayModeViews::Orders;
    using Groups = DisplayModeViews::Groups;
    DisplayModeViews v;
    v.makeItalian = [](Orders orders, QWidget* parent) -> QWidget* {
        return new ItalianMode(std::move(orders), parent);
    };
    v.setOrders = [](QWidget* view, Orders orders) {
        // The cast is unchecked: the view must be an ItalianMode.
        static_cast<ItalianMode*>(view)->setOrders(std::move(orders));
    };
    v.makeChinese = [](Groups groups, QWidget* parent) -> QWidget* {
        return new ChineseMode(std::move(groups), parent);
    };
    v.setGroups = [](QWidget* view, Groups groups) {
        static_cast<ChineseMode*>(view)->setGroups(std::move(groups));
    };
    v.showOpeningEnd = [](QWidget* view) {
        // Takes either mode; null or another view is left alone.
        if (auto* italian = qobject_cast<ItalianMode*>(view))
            italian->showOpeningEnd();
        else if (auto* chinese = qobject_cast<ChineseMode*>(view))
            chinese->showOpeningEnd();
    };
    return v;
}

}  // namespace

DisplayModeViews& DisplayModeViews::current() {
    static DisplayModeViews views = standardViews();
    return views;
}

void DisplayModeViews::reset() {
    // Assigns into the same object, so references from current() stay valid.
    current() = standardViews();
}

}  // namespace km
