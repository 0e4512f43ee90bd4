#pragma once

#include <any>
#include <exception>
#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "async_snapshot.h"
#include "dialog_route.h"
#include "foundation/functions.h"
#include "widgets/keypad_field.h"

// The shared operations that show something: dialogs and the views of a value being loaded.
// They extend the display helpers of foundation/functions.h.
namespace km::Functions {

// Makes a dialog's view; the route is where the view closes the dialog with its result.
using DialogBuilder = std::function<QWidget*(DialogRoute& route)>;

inline QString dialogName(const QString& prefix, const std::optional<QString>& text) {
    return QString::fromStdString(dialogName(
        prefix.toStdString(), text ? std::optional<std::string>(text->toStdString()) : std::nullopt));
}

// A modal dialog that neither a touch outside nor the back action closes; only its own
// controls do. Completes with what the view popped the route with (empty for none).
QCoro::Task<std::any> showUnclosable(DialogBuilder builder, QWidget* context,
                                     std::optional<QString> routeName);

// The standard alert: `title` ("Attenzione !" when none) centred, the text and one "OK" button
// that closes it. Completes once closed. Without a text it fails with std::invalid_argument and
// shows nothing.
QCoro::Task<void> showAlert(QWidget* context, std::optional<QString> text,
                            std::optional<QString> title = std::nullopt);

// A one-line text prompt that a touch outside closes with none. Enter in the field gives the
// field's text; "OK" gives the text as last edited, which is `previousValue` when untouched. With a
// keypad kind, a touch on the field opens that keypad, whose value counts as typed.
QCoro::Task<std::optional<QString>> askDescription(QWidget* context, QString title, bool password = false,
                                                   std::optional<QString> previousValue = std::nullopt,
                                                   std::optional<KeypadKind> keypad = std::nullopt);

// A dialog that a touch outside closes (empty result), showing what the builder makes.
QCoro::Task<std::any> showCustomDialog(DialogBuilder builder, QWidget* context,
                                       std::optional<QString> routeName = std::nullopt);

// The same with the result read as T: none when the dialog was closed without a value.
template <typename T>
QCoro::Task<std::optional<T>> showCustomDialog(DialogBuilder builder, QWidget* context,
                                               std::optional<QString> routeName = std::nullopt) {
    std::any result = co_await showCustomDialog(std::move(builder), context, std::move(routeName));
    if (!result.has_value()) co_return std::nullopt;
    co_return std::any_cast<T>(std::move(result));
}

// The error view of a failed load: the message of an HttpClientError that carries one, else
// "Qualcosa è andato storto".
QWidget* getFutureCustomBuilderErrorWidget(const std::exception_ptr& error);

template <typename T>
QWidget* getFutureCustomBuilderErrorWidget(const AsyncSnapshot<T>& snapshot) {
    return getFutureCustomBuilderErrorWidget(snapshot.error);
}

// A progress indicator centred in its view.
QWidget* loadingView();

// The view for a value being loaded: the `none` view (or the progress indicator) before the
// start; the progress indicator while waiting, or the builder's view of the data so far with
// `blockSpin`; the progress indicator while active; the error view on failure; the builder's
// view of the data once done. The caller owns the view returned.
template <typename T, typename Builder>
QWidget* futureCustomBuilder(Builder&& builder, const AsyncSnapshot<T>& snapshot, bool blockSpin = false,
                             const std::function<QWidget*()>& none = {}) {
    switch (snapshot.connectionState) {
        case ConnectionState::none:
            return none ? none() : loadingView();
        case ConnectionState::waiting:
            return blockSpin ? builder(snapshot.data) : loadingView();
        case ConnectionState::active:
            return loadingView();
        case ConnectionState::done:
            break;
    }
    if (snapshot.hasError()) return getFutureCustomBuilderErrorWidget(snapshot.error);
    return builder(snapshot.data);
}

}  // namespace km::Functions
