/*
 * Builds the modal dialogs, the error view and the loading view. Each dialog is a builder lambda
 * that showRoute runs on a new DialogRoute before opening it. The buttons the builder makes pop
 * that route, and the popped value travels back as a std::any through the awaiting coroutines:
 * showAlert drops it, askDescription turns it into an optional string.
 */
#include "functions_ui.h"

#include <stdexcept>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "theme.h"
#include "widgets/custom_text_button.h"
#include "widgets/dialog_panel.h"
#include "widgets/generic_error.h"
#include "widgets/keypad_field.h"
#include "widgets/progress_indicator.h"

namespace km::Functions {

namespace {

// The task runs at once up to its await, so the route is open when the call returns. The context
// is used only to construct the route and not after the wait.
QCoro::Task<std::any> showRoute(DialogBuilder builder, QWidget* context, std::optional<QString> routeName,
                                bool barrierDismissible) {
    auto* route = new DialogRoute(context, std::move(routeName), barrierDismissible);
    // The view is built before the route opens, because opening reads the initial focus the
    // builder may have set.
    route->setContent(builder(*route));
    co_return co_await DialogRoute::push(route);
}

QLabel* bodyText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("dialogText"));
    label->setFont(Theme::bodyMedium());
    // Text such as "<b>" appears as typed instead of being taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurface().name()));
    return label;
}

}  // namespace

QCoro::Task<std::any> showUnclosable(DialogBuilder builder, QWidget* context,
                                     std::optional<QString> routeName) {
    return showRoute(std::move(builder), context, std::move(routeName), false);
}

QCoro::Task<std::any> showCustomDialog(DialogBuilder builder, QWidget* context,
                                       std::optional<QString> routeName) {
    return showRoute(std::move(builder), context, std::move(routeName), true);
}

QCoro::Task<void> showAlert(QWidget* context, std::optional<QString> text, std::optional<QString> title) {
    // Thrown inside a coroutine, this is stored in the task and reaches the caller on awaiting it.
    // An empty but present text passes.
    if (!text) throw std::invalid_argument("Either text or child must be provided");
    const QString shownTitle = title.value_or(QStringLiteral("Attenzione !"));
    const QString shownText = *text;
    // Named before it is awaited: g++ 12 destroys a lambda made inside a co_await expression twice.
    DialogBuilder builder = [shownTitle, shownText](DialogRoute& route) -> QWidget* {
        auto* panel = new DialogPanel(shownTitle, Qt::AlignHCenter);
        panel->addContent(bodyText(shownText, panel));
        // Holding the route by reference works because the button is part of the route's content,
        // and pop defers the route's deletion until after the click handler.
        panel->addAction(new CustomTextButton([&route] { route.pop(); }, QStringLiteral("OK"), panel));
        return panel;
    };
    QCoro::Task<std::any> shown =
        showUnclosable(std::move(builder), context, dialogName(QStringLiteral("Alert"), text));
    co_await shown;
}

QCoro::Task<std::optional<QString>> askDescription(QWidget* context, QString title, bool password,
                                                   std::optional<QString> previousValue,
                                                   std::optional<KeypadKind> keypad) {
    const QString routeName = dialogName(QStringLiteral("AskDescription"), title);
    // Named before it is awaited: g++ 12 destroys a lambda made inside a co_await expression twice.
    DialogBuilder builder = [title, password, previousValue, keypad](DialogRoute& route) -> QWidget* {
        auto* panel = new DialogPanel(title);
        auto* field = new QLineEdit(panel);
        field->setObjectName(QStringLiteral("descriptionField"));
        field->setFixedWidth(160);
        field->setFont(Theme::bodyMedium());
        // Border and padding add up to 9px in both states (1 + 8 and 2 + 7), so the text does not
        // shift when the field gains focus.
        field->setStyleSheet(
            QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 8px; "
                           "background: transparent; }"
                           "QLineEdit:focus { border: 2px solid %2; padding: 7px; }")
                .arg(Theme::outline().name(), Theme::primary().name()));
        if (previousValue) field->setText(*previousValue);
        if (password) field->setEchoMode(QLineEdit::Password);
        if (keypad) new KeypadField(field, *keypad);

        // The text as last edited by hand; until the first edit it is the value passed in.
        auto edited = std::make_shared<std::optional<QString>>(previousValue);
        // textEdited does not fire for setText, so text set by code is seen by Enter, which reads
        // the field, but not by OK, which reads this copy.
        QObject::connect(field, &QLineEdit::textEdited, field,
                         [edited](const QString& text) { *edited = text; });
        QObject::connect(field, &QLineEdit::returnPressed, field,
                         [&route, field] { route.pop(field->text()); });

        auto* form = new QWidget(panel);
        auto* formLayout = new QFormLayout(form);
        formLayout->setContentsMargins(0, 0, 0, 0);
        formLayout->addRow(field);
        panel->addContent(form);
        panel->addAction(new CustomTextButton(
            [&route, edited] {
                // With "abc" passed in and then cleared, OK gives an empty string, not none. With
                // nothing passed in and nothing typed, OK gives none, while Enter gives an empty
                // string.
                if (*edited)
                    route.pop(**edited);
                else
                    route.pop();
            },
            QStringLiteral("OK"), panel));
        route.setInitialFocus(field);
        return panel;
    };
    QCoro::Task<std::any> shown = showCustomDialog(std::move(builder), context, routeName);
    std::any result = co_await shown;
    if (!result.has_value()) co_return std::nullopt;
    // The pops above that carry a value all pass a QString; another type would make this cast
    // throw std::bad_any_cast.
    co_return std::any_cast<QString>(std::move(result));
}

QWidget* getFutureCustomBuilderErrorWidget(const std::exception_ptr& error) {
    QString message = QStringLiteral("Qualcosa è andato storto");
    // Rethrowing a null exception_ptr is undefined, so a missing error keeps the general message.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const HttpClientError& e) {
            // An empty message keeps the general one, as do errors of other types.
            if (*e.what()) message = QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    // Made without a parent, so the caller has to take ownership.
    return new GenericError(message);
}

QWidget* loadingView() {
    return centredProgressIndicator();
}

}  // namespace km::Functions
