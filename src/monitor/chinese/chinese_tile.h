#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QBasicTimer>
#include <QFrame>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "foundation/date_time.h"
#include "model/orders/kitchen_order.h"
#include "monitor/chinese/received_rows.h"
#include "monitor/home/waiting_changes.h"

class QLabel;
class QScrollArea;
class QScrollBar;
class QVBoxLayout;

namespace km {

// A card that runs an action when touched, painted with rounded corners, a soft shadow for its
// elevation and a fill colour.
class TouchCard : public QFrame {
    Q_OBJECT
  public:
    TouchCard(int elevation, QColor color, std::function<void()> onTap, QWidget* parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    int _elevation;
    QColor _color;
    std::function<void()> _onTap;
};

// The head of a dish tile: the dish, up to three variants, the quantity, a band coloured by the
// waiting time ("pending") or by the rows' status, and the corner banner of a new dish.
class ChineseTileHeader : public TouchCard {
    Q_OBJECT
  public:
    ChineseTileHeader(std::string filterStatus, const KitchenOrderGroup& group, std::function<void()> onTap,
                      QWidget* parent = nullptr);

    // The first three variant texts on lines of their own, "..." appended when there are more.
    static QString _getVariantDescription(bool moreThanThree, const KitchenOrderGroup& group);
    // The whole minutes from the time, as local time, to now; 0 for a time to come.
    static std::int64_t _getMinutes(const DateTime& time, const DateTime& now = DateTime::nowLocal());
    // The band's colour for the filter and the group.
    static QColor bandColor(std::string_view filterStatus, const KitchenOrderGroup& group,
                            const DateTime& now = DateTime::nowLocal());
    // "NUOVO" for a new group of one row, "CAMBIATO" for a new group of more; empty otherwise.
    static QString bannerText(const KitchenOrderGroup& group);
    // Colours the band and writes the banner again for the group as it stands at `now`.
    void refresh(std::string_view filterStatus, const KitchenOrderGroup& group, const DateTime& now);
    // Turns an arc round the quantity while a change of the whole dish waits for the server.
    void showWaitingFor(QString key);
    bool showsWaiting() const { return _waiting.shown(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor _band;
    QString _banner;
    QLabel* _quantity = nullptr;
    WaitingSign _waiting;
};

// The rows of a dish tile, one touchable card each with the time, the minutes, the quantity, the
// weight and the table.
class ChineseTileBody : public QWidget {
    Q_OBJECT
  public:
    ChineseTileBody(std::string filterStatus, const KitchenOrderGroup& group,
                    std::function<void(const OrderRow&)> onRowTap, QWidget* parent = nullptr);

    // A card's colour: the waiting time under "pending", else the row's own status colour; none
    // for the default card colour.
    static std::optional<QColor> cardColor(std::string_view filterStatus, const KitchenOrderGroup& group,
                                           const OrderRow& row, const DateTime& now = DateTime::nowLocal());
    // The card's first line: "HH:mm" of the row's time and its minutes followed by " MINUTI FA".
    static QString timeText(const OrderRow& row);
    static QString minutesText(const OrderRow& row, const DateTime& now = DateTime::nowLocal());

    std::vector<TouchCard*> cards() const { return _cards; }
    QScrollBar* scrollBar() const;
    // Whether its cards are those of these rows, in this order.
    bool shows(const std::vector<OrderRow>& rows) const;
    // Colours the cards and writes their minutes again for the group as it stands at `now`; the
    // cards stay the views they are.
    void refresh(std::string_view filterStatus, const KitchenOrderGroup& group, const DateTime& now);

  private:
    std::vector<TouchCard*> _cards;
    std::vector<std::string> _rowIds;
    std::vector<QWidget*> _minutes;
    QScrollArea* _scroll = nullptr;
};

// One dish group of the chinese mode: the header over the cards of its rows, 224 wide. A touch on a
// card sends that row's next status, a touch on the header each row's in turn. Every
// refreshInterval while it is shown the tile writes its minutes and colours again in the views it
// has, so that a finger on it keeps what it holds; it builds them anew only for other rows. A
// submission that fails tells the cook.
class ChineseTile : public QWidget {
    Q_OBJECT
  public:
    // A tile made away from the view (`built` false) is an empty slot of its width until
    // setNearView(true).
    ChineseTile(std::string filterStatus, KitchenOrderGroup group,
                std::shared_ptr<const ReceivedRows> received = nullptr, QWidget* parent = nullptr,
                bool built = true);
    // The same for a group made by `source` when it is first needed: a tile away from the view
    // holds what makes its group, not the group.
    using GroupSource = std::function<KitchenOrderGroup()>;
    ChineseTile(std::string filterStatus, GroupSource source, std::shared_ptr<const ReceivedRows> received,
                QWidget* parent, bool built);

    static constexpr int kWidth = 224;

    const KitchenOrderGroup& group() const { return *_shown(); }
    ChineseTileHeader* header() const { return _header; }
    ChineseTileBody* body() const { return _body; }
    const std::shared_ptr<const ReceivedRows>& received() const { return _received; }
    const QBasicTimer& refreshTimer() const { return _refreshTimer; }

    // Draws the header and the body again from the group.
    void redraw();
    // Writes the minutes, colours and banner again in place; draws anew when the rows changed.
    void refresh();
    // Shows the group made by `source` from the received groups (the same rows at another display
    // time, or given anew), drawn again if built.
    void setGroup(GroupSource source, std::shared_ptr<const ReceivedRows> received);
    // Near the view the tile holds its header and body; away from it, it lets them go and stops
    // redrawing.
    void setNearView(bool near);
    bool isBuilt() const { return _header != nullptr; }

    // The pause between redraws (tests shorten it).
    std::chrono::milliseconds refreshInterval{10000};
    // The clock the refresh reads (tests move it).
    std::function<DateTime()> clock = &DateTime::nowLocal;

    // The touches; each runs to its end on its own.
    QCoro::Task<> touchRow(OrderRow row);
    QCoro::Task<> touchHeader();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    struct Touch;
    void _release();
    const std::shared_ptr<KitchenOrderGroup>& _shown() const;

    std::string _filterStatus;
    // Shared with a header touch under way, which goes on through the rows it was given when the
    // mode makes new tiles meanwhile. Made from _source when first needed.
    mutable std::shared_ptr<KitchenOrderGroup> _group;
    mutable GroupSource _source;
    std::shared_ptr<const ReceivedRows> _received;
    QVBoxLayout* _layout = nullptr;
    ChineseTileHeader* _header = nullptr;
    ChineseTileBody* _body = nullptr;
    // A plain timer: a tile is one of thousands, and a timer object each would weigh on them all.
    QBasicTimer _refreshTimer;
};

}  // namespace km
