#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace km {

class KitchenOrder;

// Keeps an eye, for a cook's touch, on the rows that its dialog or keypad is about, on the
// kitchen-order map of the order view the touched widget stands in. Once none of them is on the
// map any more (their order was cleared, or the map was loaded anew without it) the dialog the
// touch opened closes, and the touch tells the cook instead of sending. The rows are looked for by
// their ids in every order of the map, whatever it is stored under. A widget outside an order
// view, or rows that are not on its map when the dialog opens, are never taken as gone.
class MapWatch {
  public:
    static constexpr const char* kOrderGone = "L'ordine non è più sul monitor: nessuna modifica inviata.";
    static constexpr const char* kDishGone = "Il piatto non è più sul monitor: nessuna modifica inviata.";

    MapWatch(QWidget* from, std::vector<std::string> rowIds);
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // The dialog that has opened since the watch began (the one on top, if it is a new one) closes
    // when the rows leave the map; at once when they have left already. The rows are looked for
    // from here on: a touch that opens no dialog reads nothing.
    void closesDialog();
    // Whether none of the rows is on the map any more.
    bool left() const;
    // What the cook is told once the rows have left: their order is gone, or the dish alone.
    QString notice() const;
    // When the rows have left: tells the cook over the context (when there is one), completes
    // once the notice is closed, and gives true. False at once otherwise.
    QCoro::Task<bool> toldLeft(QPointer<QWidget> context) const;

    // The kitchen order of the map of the order view that `from` stands in that holds the row;
    // none outside an order view or when no order holds it. Valid until the map changes.
    static const KitchenOrder* orderHolding(QWidget* from, const std::string& rowId);

  private:
    struct State;
    std::shared_ptr<State> _state;
};

}  // namespace km
