#pragma once

#include <any>
#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace km {

// A dialog shown as a route: a dimming barrier over the whole window of its context with the
// dialog's view in the middle. Both are drawn inside that window, as views of its own, so that the
// screen behind shows through the barrier whether or not a compositor runs. It is modal: the
// barrier takes every touch and the keyboard stays on the route. It never runs a loop of its own:
// `push` opens it and completes with the result it was popped with. A dismissible route also
// closes, with no result, on a touch outside its view or on the back action (Escape); an
// undismissible one closes only through its own controls. A route opened from a view on another
// route stands on that route and goes with it.
class DialogRoute : public QWidget {
    Q_OBJECT
  public:
    DialogRoute(QWidget* context, std::optional<QString> routeName, bool barrierDismissible);
    ~DialogRoute() override;

    const std::optional<QString>& routeName() const { return _routeName; }
    bool isBarrierDismissible() const { return _barrierDismissible; }

    // Centres the view on the route, which takes ownership of it.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }
    // The view that takes the keyboard focus when the route opens.
    void setInitialFocus(QWidget* widget) { _initialFocus = widget; }
    // Moves the keyboard focus to the route's next (or previous) view that takes it.
    bool moveFocus(bool forward);

    // Closes the route with a result; an empty one stands for none. Later calls are ignored.
    void pop(std::any result = {});
    // Closes the route with no result, as a touch outside it does.
    void dismiss() { pop(); }

    // Opens the route and completes with the result it is popped with (none when it is dismissed
    // or destroyed while open). The route deletes itself once closed.
    static QCoro::Task<std::any> push(DialogRoute* route);

    // The most recently opened route that is still open, with the given name or any.
    static DialogRoute* top(const std::optional<QString>& routeName = std::nullopt);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void open();
    void coverHost();
    void keepFocus(QWidget* now);
    void finish();

    std::optional<QString> _routeName;
    bool _barrierDismissible;
    QPointer<QWidget> _host;
    QWidget* _content = nullptr;
    QPointer<QWidget> _initialFocus;
    // Where the keyboard focus was before the route opened; it goes back there.
    QPointer<QWidget> _focusBefore;
    QMetaObject::Connection _focusWatch;
    bool _popped = false;
    bool _finished = false;
    std::any _result;
    std::function<void(std::any)> _onClosed;
};

}  // namespace km
