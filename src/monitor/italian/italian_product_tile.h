#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include "model/catalogue/product_types.h"
#include "model/orders/order_row.h"
#include "monitor/home/waiting_changes.h"
#include "monitor/widgets/material_icon.h"
#include "monitor/widgets/status_shades.h"

class QLabel;

namespace km {

// A cook's touch on a row; called with the row as it was received.
using RowCallback = std::function<void(const OrderRow& orderRow)>;

namespace KitchenRows {
// The row goes to at least one of the current terminal's virtual printers.
bool belongsToMonitor(const OrderRow& row);
// The row's production time in minutes: its own, else its item's, else 0. Read only: the row
// keeps what the server sent.
std::int64_t productionTime(const OrderRow& row);
}  // namespace KitchenRows

// The lead of a product row: a status icon button or a check box drawn in one colour. It shows
// what the row is and never changes by itself; a press calls back.
class LeadButton : public QAbstractButton {
    Q_OBJECT
  public:
    enum class Kind { icon, checkBox };
    LeadButton(Kind kind, MaterialIcon icon, bool checked, const QColor& color, QWidget* parent = nullptr);
    Kind kind() const { return _kind; }
    MaterialIcon icon() const { return _icon; }
    bool shownChecked() const { return _shownChecked; }
    // A filled round background behind the icon; none by default.
    QColor background() const { return _background; }
    void setBackground(const QColor& color) {
        _background = color;
        update();
    }
    QSize sizeHint() const override { return {40, 40}; }
    // Turns an arc round the lead while a change of what it stands for waits for the server (see
    // WaitingChanges).
    void showWaitingFor(QString key) { _waiting.watch(this, std::move(key)); }
    bool showsWaiting() const { return _waiting.shown(); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    Kind _kind;
    MaterialIcon _icon;
    bool _shownChecked;
    QColor _color;
    QColor _background;
    WaitingSign _waiting;
};

// The pill at the right of a product line: the quantity, or a stopwatch while the row is worked.
// A quantity too long for the pill is drawn smaller and, past the least size, widens it.
class ItalianOrderTileTrailing : public QWidget {
    Q_OBJECT
  public:
    ItalianOrderTileTrailing(std::shared_ptr<const OrderRow> row, const QColor& trailColor,
                             RowCallback onProductionTime, QWidget* parent = nullptr);
    bool isWorking() const;
    bool isMenuDish() const;
    bool showsQuantityBlock() const;
    std::optional<Color> menuColor() const;
    // Whether the pill is drawn at all.
    bool isDrawn() const { return showsQuantityBlock() || isWorking(); }
    QColor pillColor() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    std::shared_ptr<const OrderRow> _row;
    QColor _trailColor;
    RowCallback _onProductionTime;
    int _width = 0;
};

// One line of a row and, below it, the lines of its children, indented by their level.
class RecursiveTilePart : public QWidget {
    Q_OBJECT
  public:
    // `displayType` is the type the line is drawn as (a top row of another printer is drawn as
    // FromOtherPrinter); children are drawn as their own type.
    RecursiveTilePart(const std::shared_ptr<const OrderRow>& row, ProductTypes displayType,
                      std::optional<StatusShades> shades, const RowCallback& onRowTap,
                      const RowCallback& onProductionTime, QWidget* parent = nullptr);
    // The description line's title: the prefix and the description.
    static QString title(const OrderRow& row, ProductTypes displayType);
};

// A top-level order row in a course card of the italian mode. The tile and its parts share the
// row, which may be part of a larger shared record (a course).
class ItalianProductTile : public QWidget {
    Q_OBJECT
  public:
    ItalianProductTile(std::shared_ptr<const OrderRow> row, RowCallback onRowTap,
                       RowCallback onProductionTime, QWidget* parent = nullptr);
    bool belongsToMonitor() const { return _belongs; }
    QColor background() const { return _background; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    std::shared_ptr<const OrderRow> _row;
    bool _belongs;
    QColor _background;
    RowCallback _onRowTap;
};

}  // namespace km
