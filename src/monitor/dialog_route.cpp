#include "dialog_route.h"

#include <coroutine>
#include <memory>

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "theme.h"

namespace km {

namespace {

// Routes in the order they were opened; the last one is on top.
QList<DialogRoute*>& openRoutes() {
    static QList<DialogRoute*> routes;
    return routes;
}

struct PushState {
    std::any result;
    bool closed = false;
    std::coroutine_handle<> waiting;
};

struct RouteClosed {
    std::shared_ptr<PushState> state;
    bool await_ready() const noexcept { return state->closed; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiting = h; }
    std::any await_resume() { return std::move(state->result); }
};

// Where a route opened from the context stands: on the route the context lies on, so that it goes
// when that route goes, else over the context's window.
QWidget* hostOf(QWidget* context) {
    if (!context) return nullptr;
    for (QWidget* w = context; w; w = w->parentWidget())
        if (auto* route = qobject_cast<DialogRoute*>(w)) return route;
    return context->window();
}

}  // namespace

DialogRoute::DialogRoute(QWidget* context, std::optional<QString> routeName, bool barrierDismissible)
    : QWidget(hostOf(context)),
      _routeName(std::move(routeName)),
      _barrierDismissible(barrierDismissible),
      _host(parentWidget()) {
    if (_routeName) setObjectName(*_routeName);
    // Without a window to stand in, the route is a window of its own over the screen.
    if (!_host) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setWindowModality(Qt::ApplicationModal);
    }
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QGridLayout(this);
    // Keeps the view clear of the window's edges, as dialogs are inset.
    layout->setContentsMargins(40, 24, 40, 24);
    if (_host) _host->installEventFilter(this);
    coverHost();
    hide();
    openRoutes().append(this);
}

DialogRoute::~DialogRoute() {
    // Its views go after this part of it: the focus they give up is none of its business.
    disconnect(_focusWatch);
    openRoutes().removeAll(this);
    finish();
}

void DialogRoute::setContent(QWidget* content) {
    auto* layout = static_cast<QGridLayout*>(this->layout());
    if (_content) {
        layout->removeWidget(_content);
        delete _content;
    }
    _content = content;
    if (_content) layout->addWidget(_content, 0, 0, Qt::AlignCenter);
}

void DialogRoute::open() {
    _focusBefore = QApplication::focusWidget();
    coverHost();
    show();
    raise();
    if (!_host) activateWindow();
    QWidget* focus = _initialFocus ? _initialFocus.data() : static_cast<QWidget*>(this);
    focus->setFocus(Qt::OtherFocusReason);
    // The keyboard stays on the route while it is on top: focus that moves to a view behind it
    // comes back.
    _focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocus(now); });
}

void DialogRoute::keepFocus(QWidget* now) {
    if (_popped || !now || now == this || isAncestorOf(now) || top() != this) return;
    if (now->window() != window()) return;
    QWidget* back = focusWidget();
    (back && back != now ? back : static_cast<QWidget*>(this))->setFocus(Qt::OtherFocusReason);
}

bool DialogRoute::moveFocus(bool forward) {
    return focusNextPrevChild(forward);
}

bool DialogRoute::focusNextPrevChild(bool next) {
    // The focus moves among the route's own views only.
    QWidget* current = QApplication::focusWidget();
    if (!current || (current != this && !isAncestorOf(current))) current = this;
    QWidget* w = current;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != this && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != current);
    return false;
}

void DialogRoute::pop(std::any result) {
    if (_popped) return;
    _popped = true;
    _result = std::move(result);
    disconnect(_focusWatch);
    openRoutes().removeAll(this);
    const bool hadFocus = QApplication::focusWidget() == this || isAncestorOf(QApplication::focusWidget());
    hide();
    // The focus goes back where it was, unless a route opened since holds it.
    if (hadFocus && _focusBefore && _focusBefore->isVisible()) _focusBefore->setFocus(Qt::OtherFocusReason);
    finish();
    deleteLater();
}

void DialogRoute::finish() {
    if (_finished) return;
    _finished = true;
    if (auto onClosed = std::move(_onClosed)) onClosed(std::move(_result));
}

QCoro::Task<std::any> DialogRoute::push(DialogRoute* route) {
    auto state = std::make_shared<PushState>();
    route->_onClosed = [state](std::any result) {
        state->result = std::move(result);
        state->closed = true;
        // Resumed from the event loop, never from inside the handler that closed the route.
        if (auto waiting = state->waiting)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    };
    route->open();
    // Named before it is awaited: g++ 12 destroys a temporary awaiter twice.
    RouteClosed closed{state};
    co_return co_await closed;
}

DialogRoute* DialogRoute::top(const std::optional<QString>& routeName) {
    const auto& routes = openRoutes();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if (!routeName || (*it)->routeName() == routeName) return *it;
    }
    return nullptr;
}

void DialogRoute::mousePressEvent(QMouseEvent* event) {
    // The barrier takes every touch, so that nothing behind it reacts.
    event->accept();
    if (_barrierDismissible && (!_content || !_content->geometry().contains(event->position().toPoint())))
        dismiss();
}

void DialogRoute::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void DialogRoute::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void DialogRoute::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void DialogRoute::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void DialogRoute::keyPressEvent(QKeyEvent* event) {
    // The back action closes a dismissible route; no key reaches the screen behind.
    event->accept();
    if (event->key() == Qt::Key_Escape && _barrierDismissible) dismiss();
}

void DialogRoute::closeEvent(QCloseEvent* event) {
    // Closing the window's way gives way only on a dismissible route.
    if (!_popped && _barrierDismissible) dismiss();
    if (_popped)
        event->accept();
    else
        event->ignore();
}

void DialogRoute::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::barrier());
}

bool DialogRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host && event->type() == QEvent::Resize) coverHost();
    return QWidget::eventFilter(watched, event);
}

void DialogRoute::coverHost() {
    if (_host) {
        setGeometry(_host->rect());
    } else if (auto* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->geometry());
    }
}

}  // namespace km
