/*
 * Parks coroutines in arrival order and resumes them later from the Qt event loop. Awaiting a wait
 * puts its node into the shared list; a wake, the node's timer or the queue's destructor then goes
 * through State::finish, which takes the node out and posts the resumption. The ticket holds both
 * node and state, so a wait can outlast its queue. Nothing here is locked.
 */
#include "wait_queue.h"

#include <list>

#include <QTimer>

namespace km {

struct WaitQueue::Node {
    // A node stays Ready when its limit is zero or less; otherwise it goes to Waiting and from
    // there to Woken or Ended.
    enum class Status { Ready, Waiting, Woken, Ended };
    Status status = Status::Ready;
    std::coroutine_handle<> handle;
    bool resumed = false;
    bool handedOver = false;  // woken by wakeOne
    std::unique_ptr<QTimer> timer;
};

struct WaitQueue::State {
    std::list<std::shared_ptr<Node>> waiting;
    std::function<void()> onLostWake;

    // Leaves the queue with the given outcome and resumes the coroutine from the event loop.
    void finish(std::shared_ptr<Node> node, Node::Status status) {  // a copy: it leaves the list
        // Leaving the list at once keeps a second wake from picking a node whose resumption is
        // still pending.
        waiting.remove(node);
        node->status = status;
        if (node->timer) node->timer->stop();
        QTimer::singleShot(0, [node] {
            // The coroutine may have been destroyed meanwhile; its wait then cleared the handle.
            if (!node->handle || node->resumed) return;
            // Set before resuming, because the coroutine may end its wait inside resume, and
            // ~Ticket would then take the wake for a lost one.
            node->resumed = true;
            node->handle.resume();
        });
    }
};

// What every copy of one wait shares; its end is the end of the wait.
struct WaitQueue::Ticket {
    std::shared_ptr<State> state;
    std::shared_ptr<Node> node = std::make_shared<Node>();

    ~Ticket() {
        const auto status = node->status;
        node->handle = {};
        node->timer.reset();
        if (status == Node::Status::Waiting) {
            // The waiting coroutine was destroyed.
            state->waiting.remove(node);
        } else if (status == Node::Status::Woken && !node->resumed && node->handedOver) {
            if (state->onLostWake) state->onLostWake();
        }
    }
};

WaitQueue::Wait::Wait(std::shared_ptr<State> state, Limit limit)
    : _ticket(std::make_shared<Ticket>()), _limit(limit) {
    _ticket->state = std::move(state);
}

bool WaitQueue::Wait::Awaiter::await_ready() const noexcept {
    return limit && limit->count() <= 0;
}

void WaitQueue::Wait::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    const auto& state = ticket->state;
    const auto& node = ticket->node;
    node->handle = handle;
    node->status = Node::Status::Waiting;
    state->waiting.push_back(node);
    if (limit) {
        node->timer = std::make_unique<QTimer>();
        node->timer->setSingleShot(true);
        // Weak references, since the node owns the timer and the timer's connection owns the
        // lambda: a shared pointer to the node would close a cycle.
        std::weak_ptr<State> weakState = state;
        std::weak_ptr<Node> weakNode = node;
        QObject::connect(node->timer.get(), &QTimer::timeout, [weakState, weakNode] {
            auto state = weakState.lock();
            auto node = weakNode.lock();
            if (state && node && node->status == Node::Status::Waiting)
                state->finish(node, Node::Status::Ended);
        });
        node->timer->start(*limit);
    }
}

bool WaitQueue::Wait::Awaiter::await_resume() const noexcept {
    return ticket->node->status == Node::Status::Woken;
}

WaitQueue::WaitQueue() : _state(std::make_shared<State>()) {}

WaitQueue::~WaitQueue() {
    // Cleared first because tickets keep the state alive after the queue, and one that goes later
    // must not call back.
    _state->onLostWake = nullptr;
    while (!_state->waiting.empty()) _state->finish(_state->waiting.front(), Node::Status::Ended);
}

WaitQueue::Wait WaitQueue::wait(Limit limit) {
    return Wait(_state, limit);
}

void WaitQueue::wakeAll() {
    while (!_state->waiting.empty()) _state->finish(_state->waiting.front(), Node::Status::Woken);
}

bool WaitQueue::wakeOne() {
    if (_state->waiting.empty()) return false;
    auto node = _state->waiting.front();
    node->handedOver = true;
    _state->finish(node, Node::Status::Woken);
    return true;
}

std::size_t WaitQueue::size() const {
    // Woken coroutines that have not resumed yet are no longer counted.
    return _state->waiting.size();
}

void WaitQueue::setOnLostWake(std::function<void()> onLostWake) {
    _state->onLostWake = std::move(onLostWake);
}

}  // namespace km
