#include "dialog_route.h"

#include <coroutine>
#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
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

}  // namespace

DialogRoute::DialogRoute(QWidget* context, std::optional<QString> routeName, bool barrierDismissible)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      _routeName(std::move(routeName)),
      _barrierDismissible(barrierDismissible),
      _host(context ? context->window() : nullptr) {
    if (_routeName) setObjectName(*_routeName);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QGridLayout(this);
    // Keeps the view clear of the window's edges, as dialogs are inset.
    layout->setContentsMargins(40, 24, 40, 24);
    if (_host) _host->installEventFilter(this);
    coverHost();
    openRoutes().append(this);
}

DialogRoute::~DialogRoute() {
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

void DialogRoute::pop(std::any result) {
    if (_popped) return;
    _popped = true;
    _result = std::move(result);
    done(_result.has_value() ? Accepted : Rejected);
}

void DialogRoute::done(int r) {
    // Closing through QDialog's own slots (accept, reject) pops with no result.
    _popped = true;
    openRoutes().removeAll(this);
    QDialog::done(r);
    finish();
}

void DialogRoute::reject() {
    // The back action and closing the window come here; only a dismissible route gives way.
    if (_barrierDismissible) pop();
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
    if (_barrierDismissible && (!_content || !_content->geometry().contains(event->position().toPoint()))) {
        event->accept();
        dismiss();
        return;
    }
    QDialog::mousePressEvent(event);
}

void DialogRoute::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::barrier());
}

void DialogRoute::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    activateWindow();
    if (_initialFocus) _initialFocus->setFocus(Qt::OtherFocusReason);
}

bool DialogRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) coverHost();
    return QDialog::eventFilter(watched, event);
}

void DialogRoute::coverHost() {
    if (_host) {
        setGeometry(_host->geometry());
    } else if (auto* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->geometry());
    }
}

}  // namespace km
