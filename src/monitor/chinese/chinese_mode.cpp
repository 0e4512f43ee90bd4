#include "chinese_mode.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "chinese_tile.h"
#include "foundation/logger.h"
#include "link/reply_error.h"
#include "link/state/work_process.h"
#include "model/orders/order.h"
#include "model/orders/order_row_working_status.h"
#include "model/shop/terminal.h"
#include "monitor/theme.h"
#include "monitor/widgets/discard_later.h"
#include "monitor/widgets/drag_scroll.h"
#include "monitor/widgets/notice_strip.h"
#include "monitor/widgets/strip_reach.h"
#include "scroll_keeper.h"

namespace km {

namespace {

using WS = OrderRowWorkingStatus;

constexpr int kStripMargin = 16;

QPushButton* makeChip(const QString& label, bool selected, QWidget* parent) {
    auto* chip = new QPushButton(label, parent);
    chip->setObjectName(label);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setFont(Theme::labelLarge());
    chip->setMinimumHeight(32);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 4px 12px;"
                       " background: transparent; color: %2; }"
                       "QPushButton:checked { background: %3; border-color: %3; color: %5; }"
                       "QPushButton:disabled { color: %4; }")
            .arg(Theme::outline().name(), Theme::onSurface().name(), Theme::primary().name(),
                 Theme::black54().name(QColor::HexArgb), Theme::onPrimary().name()));
    return chip;
}

}  // namespace

// The strip's content: the tiles side by side from the left, each its width and the full height.
// It places them itself, so that a new list moves only the tiles that change place.
class TileStrip : public QWidget {
  public:
    TileStrip() {
        setObjectName(QStringLiteral("chineseTiles"));
        // The tiles stand from the left: a strip that grows or shrinks at its right paints only
        // what it uncovers, not the tiles in view.
        setAttribute(Qt::WA_StaticContents);
    }
    const std::vector<ChineseTile*>& tiles() const { return _tiles; }
    // A tile that stands where it stood before keeps its place untouched. `tiles` is given the
    // list before.
    void setTiles(std::vector<ChineseTile*>& tiles) {
        std::swap(_tiles, tiles);
        setMinimumWidth(2 * kStripMargin + int(_tiles.size()) * ChineseTile::kWidth);
        place(&tiles);
    }

  protected:
    // The strip grows and shrinks with its tiles from the left: only a new height moves them all.
    void resizeEvent(QResizeEvent* event) override {
        if (event->size().height() != event->oldSize().height()) place(nullptr);
    }

  private:
    void place(const std::vector<ChineseTile*>* before) {
        int x = kStripMargin;
        for (std::size_t i = 0; i < _tiles.size(); ++i, x += ChineseTile::kWidth) {
            ChineseTile* tile = _tiles[i];
            if (before && i < before->size() && (*before)[i] == tile) continue;
            const QRect place(x, 0, ChineseTile::kWidth, height());
            if (tile->geometry() != place) tile->setGeometry(place);
        }
    }
    std::vector<ChineseTile*> _tiles;
};

ChineseActionBar::ChineseActionBar(std::string_view filterStatus, bool merging, Actions actions,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chineseActionBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    struct Filter {
        const char* label;
        const char* status;
        std::function<void()> action;
    };
    const Filter filters[] = {{"Ordinato", WS::kPending, actions.showPending},
                              {"Pronto", WS::kStopped, actions.showStopped},
                              {"Consegnato", WS::kDelivered, actions.showDelivered}};
    for (const Filter& f : filters) {
        QPushButton* chip = makeChip(QString::fromUtf8(f.label), filterStatus == f.status, this);
        // The selected chip stays selected when touched again.
        connect(chip, &QPushButton::clicked, this, [action = f.action] {
            if (action) action();
        });
        layout->addWidget(chip);
        _chips.push_back(chip);
    }
    layout->addStretch(1);
    QPushButton* merge = makeChip(QStringLiteral("Accorpa"), merging, this);
    connect(merge, &QPushButton::clicked, this, [action = actions.switchMerging](bool selected) {
        if (action) action(selected);
    });
    layout->addWidget(merge);
    _chips.push_back(merge);
    setState(filterStatus, merging);
}

void ChineseActionBar::setState(std::string_view filterStatus, bool merging) {
    constexpr std::string_view statuses[] = {WS::kPending, WS::kStopped, WS::kDelivered};
    for (std::size_t i = 0; i < std::size(statuses); ++i) _chips[i]->setChecked(filterStatus == statuses[i]);
    _chips.back()->setChecked(merging);
    _chips.back()->setEnabled(filterStatus == WS::kPending);
}

QPushButton* ChineseActionBar::chip(const QString& label) const {
    for (QPushButton* c : _chips)
        if (c->text() == label) return c;
    return nullptr;
}

void ChineseActionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::dialogSurface());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---------------------------------------------------------------------------------------------

namespace {

// A group given to the aggregation, the time it is sorted under and the time its first row is
// shown with, which decides whether it may merge.
struct Member {
    const KitchenOrderGroup* group;
    DateTime time;
    DateTime shown;
    std::size_t given = 0;  // its place among the groups given, which breaks ties of time
};

// Room for at least n elements, with some to spare: a list kept from one rebuild to the next and
// a few elements longer each time is not moved to new memory every time.
template <class T>
void reserveRoom(std::vector<T>& list, std::size_t n) {
    if (list.capacity() < n) list.reserve(n + n / 4);
}

// A group to show, before it is made: either one given group shown whole, or the first rows of
// its members gathered, with their sums. Only the groups that need a new tile are made.
struct Planned {
    Member first;
    std::vector<Member> more;  // the members after the first, when groups merge
    bool whole = false;
    std::int64_t quantity = 0;
    std::int64_t finishedQuantity = 0;
    DateTime createdAt;
    bool isNew = false;
};

// A dish by its description and variants, one by one (texts that hold a comma must not pass for
// two variants).
struct Dish {
    const KitchenOrderGroup* group;
    bool operator==(const Dish& o) const {
        return group->description == o.group->description && group->variants == o.group->variants;
    }
};
struct DishHash {
    std::size_t operator()(const Dish& d) const {
        std::size_t h = std::hash<std::string>{}(d.group->description);
        for (const std::string& v : d.group->variants) h = h * 31 + std::hash<std::string>{}(v);
        return h;
    }
};

// The aggregation on the members in their order: each merges into the last earlier planned group of
// the same dish when the time it is shown with is before the grouping time. A dish ordered since
// then stays on a tile of its own and takes in no other, also where it stands among the older ones
// (an urgent order's): the last group of each dish ordered before is indexed.
void aggregate(const std::optional<DateTime>& groupingTime, const std::vector<Member>& members,
               std::vector<Planned>& result) {
    result.clear();
    reserveRoom(result, members.size());
    std::unordered_map<Dish, std::size_t, DishHash> lastOfDish;
    for (const Member& m : members) {
        const OrderRow& r = m.group->rows.front();
        const bool mayMerge = groupingTime && m.shown < *groupingTime;
        if (mayMerge) {
            const auto same = lastOfDish.find(Dish{m.group});
            if (same != lastOfDish.end()) {
                Planned& t = result[same->second];
                t.quantity += r.quantity;
                t.finishedQuantity += r.kmWorkingStatus.finishedQuantity;
                t.createdAt = (m.shown <= t.createdAt ? m.shown : t.createdAt).toLocal();
                t.isNew = t.isNew || r.kmWorkingStatus.isNew;
                t.more.push_back(m);
                continue;
            }
        }
        result.push_back(
            {m, {}, false, r.quantity, r.kmWorkingStatus.finishedQuantity, m.shown, r.kmWorkingStatus.isNew});
        // Without a grouping time nothing merges, and no dish needs finding.
        if (mayMerge) lastOfDish.insert_or_assign(Dish{m.group}, result.size() - 1);
    }
}

// Whether the group's first row goes to one of the printers.
bool goesToOneOf(const KitchenOrderGroup& g, const std::set<std::string>& printerNames) {
    const std::vector<std::string> printers = g.rows.front().usedPrinters();
    return std::any_of(printers.begin(), printers.end(),
                       [&](const std::string& p) { return printerNames.contains(p); });
}

// The groups shown under the filter, planned, from those that pass it, in the order given: sorted
// by time and, under "pending", aggregated. `members` and `planned` are filled anew, so that a
// caller may keep them from one planning to the next.
void planShown(const std::vector<const KitchenOrderGroup*>& shown, std::string_view filterStatus,
               const std::optional<DateTime>& groupingTime, std::vector<Member>& members,
               std::vector<Planned>& planned) {
    members.clear();
    reserveRoom(members, shown.size());
    for (const KitchenOrderGroup* g : shown)
        members.push_back({g, g->sortedAt.value_or(g->createdAt), g->createdAt, members.size()});
    // The times are sorted where they stand; of equal times (the urgent dishes) the older by the time
    // it shows stands first, and equal times keep the order given: no group is read again and no
    // buffer is taken.
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        if (a.time != b.time) return a.time < b.time;
        return a.shown != b.shown ? a.shown < b.shown : a.given < b.given;
    });
    if (filterStatus == WS::kPending) return aggregate(groupingTime, members, planned);
    planned.clear();
    reserveRoom(planned, members.size());
    for (const Member& m : members) planned.push_back({m, {}, true});
}

// Whether a group passes the filter, by its first row's status.
bool passesFilter(const KitchenOrderGroup& g, std::string_view filterStatus) {
    return !g.rows.empty() && g.rows.front().kmWorkingStatus.workingStatus() == filterStatus;
}

// The groups shown under the filter, planned: as shownGroups() describes. `goesHere` tells
// whether a group with rows goes to the monitor's printers.
template <class GoesHere>
std::vector<Planned> plan(const std::vector<const KitchenOrderGroup*>& groups, std::string_view filterStatus,
                          const std::optional<DateTime>& groupingTime, GoesHere goesHere) {
    std::vector<const KitchenOrderGroup*> shown;
    for (const KitchenOrderGroup* g : groups)
        if (passesFilter(*g, filterStatus) && goesHere(*g)) shown.push_back(g);
    std::vector<Member> members;
    std::vector<Planned> planned;
    planShown(shown, filterStatus, groupingTime, members, planned);
    return planned;
}

// The rows a planned group shows, each with the group given that holds it and the time it is
// shown with.
template <class Visit>
void forEachRow(const Planned& p, Visit visit) {
    if (p.whole) {
        for (const OrderRow& row : p.first.group->rows) visit(*p.first.group, row, p.first.shown);
        return;
    }
    visit(*p.first.group, p.first.group->rows.front(), p.first.shown);
    for (const Member& m : p.more) visit(*m.group, m.group->rows.front(), m.shown);
}

// The group a tile shows. `nested` false leaves out the rows' nested rows: the mode's tiles show a
// row's own fields only, and a touch sends the row as given, kept apart.
KitchenOrderGroup made(const Planned& p, bool nested = true) {
    const KitchenOrderGroup& first = *p.first.group;
    KitchenOrderGroup g;
    if (p.whole) {
        g = first;
        g.rows.clear();
    } else {
        g.description = first.description;
        g.variants = first.variants;
        g.quantity = p.quantity;
        g.finishedQuantity = p.finishedQuantity;
        g.createdAt = p.createdAt;
        g.isNew = p.isNew;
        g.id = first.id;
    }
    g.rows.reserve(p.whole ? first.rows.size() : 1 + p.more.size());
    forEachRow(p, [&g, nested](const KitchenOrderGroup&, const OrderRow& row, const DateTime& time) {
        g.rows.push_back(row);
        g.rows.back().createdAt = time;
        if (!nested) g.rows.back().child.reset();
    });
    return g;
}

// What makes a tile's group when the tile needs it; the groups it comes from are held by the rows
// kept for the tile's touches, which hold every group a planned one gathers.
ChineseTile::GroupSource groupSource(const Planned& p, std::shared_ptr<const ReceivedRows> holding) {
    return [p, holding = std::move(holding)] { return made(p, false); };
}

std::vector<KitchenOrderGroup> madeAll(const std::vector<Planned>& planned) {
    std::vector<KitchenOrderGroup> groups;
    groups.reserve(planned.size());
    for (const Planned& p : planned) groups.push_back(made(p));
    return groups;
}

}  // namespace

std::vector<KitchenOrderGroup> ChineseMode::_aggregateKitchenOrders(
    const std::optional<DateTime>& groupingTime, const std::vector<KitchenOrderGroup>& groups) {
    std::vector<Member> members;
    members.reserve(groups.size());
    for (const KitchenOrderGroup& g : groups)
        if (!g.rows.empty()) members.push_back({&g, g.rows.front().createdAt, g.rows.front().createdAt});
    std::vector<Planned> planned;
    aggregate(groupingTime, members, planned);
    return madeAll(planned);
}

std::vector<KitchenOrderGroup> ChineseMode::shownGroups(const std::vector<KitchenOrderGroup>& groups,
                                                        std::string_view filterStatus,
                                                        const std::optional<DateTime>& groupingTime,
                                                        const std::set<std::string>& printerNames) {
    std::vector<const KitchenOrderGroup*> given;
    given.reserve(groups.size());
    for (const KitchenOrderGroup& g : groups) given.push_back(&g);
    return madeAll(plan(given, filterStatus, groupingTime,
                        [&](const KitchenOrderGroup& g) { return goesToOneOf(g, printerNames); }));
}

QCoro::Task<std::optional<std::string>> ChineseMode::addOrRemoveKitchenOrderRow(OrderRow row,
                                                                                int finishedQuantity,
                                                                                std::string correctionType,
                                                                                WorkProcess& work) {
    std::exception_ptr failure;
    try {
        // The location is the order's; the row travels as the server gave it.
        std::optional<OrderLocation> location;
        if (row.parentLocation) location = std::move(*row.parentLocation);
        row.parentLocation.reset();
        Order order = Order::create(std::move(location));
        order.setWorkQuantityAndStatus(finishedQuantity, row, correctionType);
        const std::shared_ptr<const Terminal> terminal = Terminal::me();
        auto sending = work.addOrder(*terminal, order);
        co_await sending;
        co_return std::nullopt;
    } catch (const OrderSubmissionError&) {
        failure = std::current_exception();
        Logging::logger().w("Kitchen row correction not sent: the link stayed closed");
    } catch (const OrderOutcomeUnknownError&) {
        failure = std::current_exception();
        Logging::logger().w("Kitchen row correction sent, no answer came before the link closed");
    } catch (const ReplyError& e) {
        failure = std::current_exception();
        Logging::logger().w(std::string("Kitchen row correction answered, the answer unreadable: ") +
                            e.what());
    } catch (const std::exception&) {
        failure = std::current_exception();
        Logging::logger().w("Kitchen row correction not sent: the server did not take it");
    }
    co_return orderFailureMessage(failure);
}

// ---------------------------------------------------------------------------------------------

namespace {

ChineseMode::SharedGroups shared(std::vector<KitchenOrderGroup> groups) {
    ChineseMode::SharedGroups kept;
    kept.reserve(groups.size());
    for (KitchenOrderGroup& g : groups)
        kept.push_back(std::make_shared<const KitchenOrderGroup>(std::move(g)));
    return kept;
}

}  // namespace

ChineseMode::ChineseMode(std::vector<KitchenOrderGroup> groups, QWidget* parent)
    : ChineseMode(shared(std::move(groups)), parent) {}

// The lists a rebuild works through, kept from one rebuild to the next with their room, so that a
// push takes no fresh memory for them: with thousands of dishes they are megabytes, and memory
// taken anew on every push would stay with the process.
struct ChineseMode::Work {
    std::vector<const KitchenOrderGroup*> passing;
    std::vector<Member> members;
    std::vector<Planned> planned;
    std::vector<ChineseTile*> shown;
    std::vector<std::string> placed;
    std::vector<BuiltEntry*> entries;
    std::vector<char> metAgain;
};

ChineseMode::~ChineseMode() = default;

ChineseMode::ChineseMode(SharedGroups groups, QWidget* parent)
    : QWidget(parent),
      _groups(std::move(groups)),
      _filterStatus(WS::kPending),
      _work(std::make_unique<Work>()) {
    setObjectName(QStringLiteral("chineseMode"));
    auto* layout = new QVBoxLayout(this);
    // The space above the bar is the strip that the home screen's banner lies over.
    layout->setContentsMargins(0, kNoticeStripHeight, 0, 0);
    layout->setSpacing(16);
    _strip = new QScrollArea(this);
    _strip->setObjectName(QStringLiteral("chineseStrip"));
    _strip->setFrameShape(QFrame::NoFrame);
    _strip->setWidgetResizable(true);
    _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DragScroll::enable(_strip);
    _strip->horizontalScrollBar()->setStyleSheet(Theme::stripScrollBarStyle());
    layout->addWidget(_strip, 1);
    connect(_strip->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ChineseMode::_buildNearView);
    _rebuild();
}

void ChineseMode::setGroups(std::vector<KitchenOrderGroup> groups) {
    setGroups(shared(std::move(groups)));
}

void ChineseMode::setGroups(SharedGroups groups) {
    const SharedGroups before = std::exchange(_groups, std::move(groups));
    _rebuild();
    // The groups of the last list that nothing holds any more go now: their routing goes with
    // them, so that it keeps nothing of theirs.
    for (const auto& g : before)
        if (g.use_count() == 1) _routed.erase(g.get());
}

std::vector<ChineseTile*> ChineseMode::tiles() const {
    return _content ? _content->tiles() : std::vector<ChineseTile*>{};
}

void ChineseMode::_makeBar() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    ChineseActionBar::Actions actions{
        [this] {
            _filterStatus = WS::kPending;
            _rebuild();
        },
        [this] {
            _filterStatus = WS::kStopped;
            _rebuild();
        },
        [this](bool selected) {
            if (selected)
                _groupingTime = clock();
            else
                _groupingTime.reset();
            // Other tiles on a strip of another length: the cook starts again where it opens.
            _toOpeningEnd = true;
            _rebuild();
        },
        [this] {
            _filterStatus = WS::kDelivered;
            _rebuild();
        },
    };
    _bar = new ChineseActionBar(_filterStatus, _groupingTime.has_value(), std::move(actions), this);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(16, 0, 16, 0);
    barRow->addWidget(_bar);
    _bar->show();
    layout->insertLayout(0, barRow);
}

void ChineseMode::_rebuild() {
    if (!_bar) _makeBar();
    // A touch on a chip toggles it: the bar shows the state again after every touch.
    _bar->setState(_filterStatus, _groupingTime.has_value());

    if (!_content) {
        _content = new TileStrip;
        _strip->setWidget(_content);
    }
    // A tile is kept while its rows come from the same revisions of their kitchen orders under the
    // same filter and grouping; shown at another time (its merged rows changed) or given anew, it
    // takes the group anew. The others are made anew.
    if (_builtFor != std::make_pair(_filterStatus, _groupingTime)) {
        for (auto& [key, built] : _built) discardLater(built.tile, this);
        _built.clear();
        _shownEntries.clear();
        _builtFor = {_filterStatus, _groupingTime};
    }
    // Whether each group goes to the monitor's printers, kept for the groups given again (they never
    // change) while the printers stay the same. An entry counts while its group lives, so that a
    // new group at the address of one gone is looked at anew; the entries of groups gone are
    // dropped once they are a fifth of all.
    std::set<std::string> printers = KitchenOrder::monitorPrinterNames();
    if (printers != _routedFor) {
        _routed.clear();
        _routedFor = std::move(printers);
    }
    if (_routed.size() > _groups.size() + _groups.size() / 4 + 64)
        std::erase_if(_routed, [](const auto& entry) { return entry.second.first.expired(); });
    Work& work = *_work;
    std::vector<const KitchenOrderGroup*>& passing = work.passing;
    passing.clear();
    reserveRoom(passing, _groups.size());
    for (const auto& g : _groups) {
        if (!passesFilter(*g, _filterStatus)) continue;
        auto& [group, routed] = _routed[g.get()];
        if (group.expired()) {
            group = g;
            routed = goesToOneOf(*g, _routedFor);
        }
        if (routed) passing.push_back(g.get());
    }
    planShown(passing, _filterStatus, _groupingTime, work.members, work.planned);
    const std::vector<Planned>& planned = work.planned;

    std::vector<ChineseTile*>& shown = work.shown;
    std::vector<ChineseTile*> added;
    std::vector<std::string>& placed = work.placed;  // the first row of each tile, from the left
    shown.clear();
    reserveRoom(shown, planned.size());
    placed.clear();
    reserveRoom(placed, planned.size());
    // The tiles still on the strip are marked with this pass, and the entries of the last rebuild
    // that were met again by their place then; the key's text is made in one buffer.
    ++_pass;
    std::vector<char>& metAgain = work.metAgain;
    reserveRoom(metAgain, _shownEntries.size());
    metAgain.assign(_shownEntries.size(), 0);
    std::string key;
    std::vector<BuiltEntry*>& entries = work.entries;  // the entries of the tiles shown, in order
    entries.clear();
    reserveRoom(entries, planned.size());
    std::size_t cursor = 0;
    for (const Planned& p : planned) {
        placed.push_back(p.first.group->rows.front().id);
        const DateTime& shownAt = p.whole ? p.first.group->createdAt : p.createdAt;
        const bool isNew = p.whole ? p.first.group->isNew : p.isNew;
        key.assign(isNew ? "+" : "-");
        // Each row by its id and the revision of the kitchen order its group comes from.
        forEachRow(p, [&](const KitchenOrderGroup& given, const OrderRow& row, const DateTime&) {
            key += '|';
            key += row.id;
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, given.revision).ptr;
            key += '@';
            key.append(digits, end);
        });
        // Tiles mostly stand where they stood: the next few of the last rebuild are tried first.
        BuiltEntry* built = nullptr;
        for (std::size_t k = cursor; k < std::min(cursor + 3, _shownEntries.size()); ++k)
            if (!metAgain[k] && _shownEntries[k]->first == key) {
                built = _shownEntries[k];
                cursor = k + 1;
                break;
            }
        if (!built) {
            auto [from, to] = _built.equal_range(key);
            for (auto it = from; it != to; ++it) {
                if (it->second.pass == _pass) continue;
                if (!built) built = &*it;
                if (it->second.shownAt == shownAt) {
                    built = &*it;
                    break;
                }
            }
        }
        // The groups as given, kept for the touches.
        const auto receivedNow = [&] {
            auto received = std::make_shared<ReceivedRows>();
            received->groups.reserve(1 + p.more.size());
            received->groups.push_back(_routed.at(p.first.group).first.lock());
            for (const Member& m : p.more) received->groups.push_back(_routed.at(m.group).first.lock());
            return received;
        };
        ChineseTile* tile = nullptr;
        if (built) {
            tile = built->second.tile;
            // Shown at another time, or given anew (shaped again), the tile takes the groups now given.
            if (built->second.shownAt != shownAt || tile->received()->groups.front().get() != p.first.group) {
                auto received = receivedNow();
                tile->setGroup(groupSource(p, received), received);
                built->second.shownAt = shownAt;
            }
            metAgain[built->second.place] = 1;
        } else {
            auto received = receivedNow();
            tile = new ChineseTile(_filterStatus, groupSource(p, received), received, _content, false);
            built = &*_built.emplace(key, BuiltTile{tile, shownAt, _pass, 0});
            added.push_back(tile);
        }
        built->second.pass = _pass;
        built->second.place = entries.size();
        entries.push_back(built);
        shown.push_back(tile);
    }
    // Every entry was on the strip at the last rebuild: those not met again go.
    for (std::size_t k = 0; k < _shownEntries.size(); ++k) {
        if (metAgain[k]) continue;
        BuiltEntry* gone = _shownEntries[k];
        discardLater(gone->second.tile, this);
        auto [from, to] = _built.equal_range(gone->first);
        for (auto it = from; it != to; ++it)
            if (&*it == gone) {
                _built.erase(it);
                break;
            }
    }
    std::swap(_shownEntries, entries);
    // At the left end, where the oldest and the urgent dishes arrive, the view stays at the end so
    // that they show at once. Elsewhere tiles added or taken away outside the view move it by their
    // width, so that the tiles in view stay under the cook's finger.
    QScrollBar* bar = _strip->horizontalScrollBar();
    const int from = bar->value();
    const int target = std::exchange(_toOpeningEnd, false) || atOpeningEnd(from)
                           ? 0
                           : kStripMargin + keptViewStart(_placed, placed, ChineseTile::kWidth,
                                                          from - kStripMargin, _strip->viewport()->width());
    std::swap(_placed, placed);
    _content->setTiles(shown);
    // The tiles kept are on show already.
    for (ChineseTile* tile : added) tile->show();
    if (target != from) restoreScrollPosition(bar, target);
    _buildNearView();
}

void ChineseMode::showOpeningEnd() {
    restoreScrollPosition(_strip->horizontalScrollBar(), 0);
}

void ChineseMode::_buildNearView() {
    if (!_content) return;
    const int view = std::max(width(), 4 * ChineseTile::kWidth);
    const int from = _strip->horizontalScrollBar()->value();
    const std::vector<ChineseTile*>& tiles = _content->tiles();
    // The tiles built before that now lie far from the view let go; the others stay built.
    std::vector<QPointer<ChineseTile>> near;
    for (const QPointer<ChineseTile>& tile : _nearView) {
        if (!tile || !tile->isBuilt() || tile->parentWidget() != _content) continue;
        const int left = tile->x();
        if (stripReach(left, left + ChineseTile::kWidth, from, view) == StripReach::release)
            tile->setNearView(false);
        else
            near.push_back(tile);
    }
    // The tiles stand side by side from the margin: only those about the view can be near it.
    const int first = std::max(0, (from - view - kStripMargin) / ChineseTile::kWidth - 1);
    const int last = std::min(int(tiles.size()), (from + 2 * view - kStripMargin) / ChineseTile::kWidth + 2);
    for (int i = first; i < last; ++i) {
        ChineseTile* tile = tiles[std::size_t(i)];
        const int left = kStripMargin + i * ChineseTile::kWidth;
        if (tile->isBuilt() || stripReach(left, left + ChineseTile::kWidth, from, view) != StripReach::build)
            continue;
        tile->setNearView(true);
        near.push_back(tile);
    }
    _nearView = std::move(near);
}

void ChineseMode::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _buildNearView();
}

}  // namespace km
