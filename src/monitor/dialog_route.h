#pragma once

#include <any>
#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace km {

// A dialog shown as a route: a dimming layer over the whole window of its context with the
// dialog's view in the middle. It is modal and never runs a loop of its own: `push` opens it and
// completes with the result it was popped with. A dismissible route also closes, with no result,
// on a touch outside its view or on the back action (Escape); an undismissible one closes only
// through its own controls.
class DialogRoute : public QDialog {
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

    // Closes the route with a result; an empty one stands for none. Later calls are ignored.
    void pop(std::any result = {});
    // Closes the route with no result, as a touch outside it does.
    void dismiss() { pop(); }

    // Opens the route and completes with the result it is popped with (none when it is dismissed
    // or destroyed while open). The route deletes itself once closed.
    static QCoro::Task<std::any> push(DialogRoute* route);

    // The most recently opened route that is still open, with the given name or any.
    static DialogRoute* top(const std::optional<QString>& routeName = std::nullopt);

    void done(int r) override;
    void reject() override;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void coverHost();
    void finish();

    std::optional<QString> _routeName;
    bool _barrierDismissible;
    QPointer<QWidget> _host;
    QWidget* _content = nullptr;
    QPointer<QWidget> _initialFocus;
    bool _popped = false;
    bool _finished = false;
    std::any _result;
    std::function<void(std::any)> _onClosed;
};

}  // namespace km
