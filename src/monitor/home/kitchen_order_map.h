#pragma once

#include <string>
#include <vector>

#include "foundation/ordered_map.h"
#include "model/orders/kitchen_order.h"
#include "model/printing/printer.h"

namespace km {

// The kitchen orders on the home screen, by the id of the order inside each; kept in the order in
// which the orders first arrived, so that the display is stable between rebuilds.
using KitchenOrderMap = OrderedMap<std::string, KitchenOrder>;

// The names of the current terminal's kitchen-monitor section, in the order of its text and each
// once; empty without a section or names.
std::vector<std::string> monitorPrinterNameList();

// The configured printers whose name is one of the monitor's names, in configuration order.
std::vector<Printer> monitorPrinters();

// The text of an empty map: "MONITOR {" the names joined by ", " "}".
std::string emptyMonitorText();

// The replies joined in order, keeping the first kitchen order of each id.
std::vector<KitchenOrder> firstOfEachId(std::vector<std::vector<KitchenOrder>> replies);

// Merges one kitchen order into the map: its item rows are stored (cut down to the single printer
// when there is one, each row apart under its own id; an order the cut cannot price keeps that
// printer's rows as received), the last correction of each of its rows replaces or removes that
// row in the stored order it names, and its related order ids are cleared, updated, moved or
// marked billed by its type. Names of orders not in the map change nothing. Returns the map.
KitchenOrderMap& _addToListAndUpdate(KitchenOrderMap& map, const KitchenOrder& kitchenOrder,
                                     const Printer* singlePrinter);

// _addToListAndUpdate for kitchen orders from outside: one that cannot be merged is logged and
// left out, and the map stays as it was. False then.
bool mergeKitchenOrder(KitchenOrderMap& map, const KitchenOrder& kitchenOrder, const Printer* singlePrinter);

}  // namespace km
