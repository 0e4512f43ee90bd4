/*
 * Watches a line edit for taps and types the keypad's result into it. The event filter remembers a
 * left press and, on a release that counts as a tap, starts open(), a coroutine that shows the
 * calculator, waits for its value and inserts it. The filter consumes no event, so the line edit
 * still handles its own presses and releases. One flag, held from the start of the dialog to its
 * end, keeps a second keypad from opening.
 */
#include "keypad_field.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

#include "link/jrpc_context.h"
#include "monitor/functions_ui.h"
#include "monitor/widgets/drag_scroll.h"
#include "monitor/widgets/modal_calculator.h"

namespace km {

namespace {

// The address case leaves the switch for the last return, which also serves a value outside the
// enum.
CalculatorType calculatorType(KeypadKind kind) {
    switch (kind) {
        case KeypadKind::pin:
            return CalculatorType::pin;
        case KeypadKind::workArea:
            return CalculatorType::integer;
        case KeypadKind::serverAddress:
            break;
    }
    return CalculatorType::address;
}

// The field's text as the keypad gives it back.
QString fieldText(const std::any& value) {
    // The pointer form of any_cast gives null on another type instead of throwing, so an empty or
    // unexpected value ends as an empty text, which open() takes as nothing to type.
    if (const auto* number = std::any_cast<std::int64_t>(&value)) return QString::number(*number);
    if (const auto* text = std::any_cast<QString>(&value)) return *text;
    return {};
}

}  // namespace

KeypadField::KeypadField(QLineEdit* field, KeypadKind kind) : QObject(field), _field(field), _kind(kind) {
    field->installEventFilter(this);
}

bool KeypadField::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _field) return false;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Assigned on each press, so a press of another button also clears an earlier left one.
        _pressed = mouse->button() == Qt::LeftButton;
        _pressAt = mouse->position().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // A touch, not a drag that selects text.
        const bool tap = _pressed && mouse->button() == Qt::LeftButton && _field->rect().contains(at) &&
                         (at - _pressAt).manhattanLength() < DragScroll::kThreshold;
        // Cleared before the keypad opens, so a further release without a new press is no tap.
        _pressed = false;
        // The task is not awaited: the filter returns while the coroutine waits for the dialog.
        if (tap) open();
    }
    return false;
}

QCoro::Task<> KeypadField::open() {
    // A call made while the keypad is open completes at once, without waiting for it to close.
    if (_open) co_return;
    _open = true;
    // The field may be destroyed during the wait, and this object, its child, with it. The guarded
    // pointers tell so afterwards, before a member is touched.
    QPointer<KeypadField> self(this);
    QPointer<QLineEdit> field(_field);
    // Copied so that the builder needs nothing from this object.
    const KeypadKind kind = _kind;
    const QString text = _field->text();
    try {
        Functions::DialogBuilder builder = [kind, text](DialogRoute& route) -> QWidget* {
            const CalculatorType type = calculatorType(kind);
            // The work area shows no unit after its number.
            const auto suffix =
                kind == KeypadKind::workArea ? std::optional<QString>(QString()) : std::nullopt;
            // A text that is empty or no number converts to 0.
            auto* modal = new ModalCalculator(route, kind == KeypadKind::workArea ? text.toLongLong() : 0,
                                              type, suffix);
            if (kind == KeypadKind::workArea)
                modal->calculator()->setMaximum(JRPCContext::kMaxWorkArea);
            else
                modal->calculator()->setText(text);
            return modal;
        };
        QCoro::Task<std::any> shown =
            Functions::showCustomDialog(std::move(builder), _field, QStringLiteral("Calculator"));
        const std::any value = co_await shown;
        if (!self || !field) co_return;
        // Reset before the text is looked at, so a keypad closed without a value can be opened
        // again.
        _open = false;
        const QString typed = fieldText(value);
        if (typed.isEmpty()) co_return;
        field->setFocus(Qt::OtherFocusReason);
        // With everything selected, insert() replaces the old text: 12 typed over 7 gives 12, not
        // a mix such as 712.
        field->selectAll();
        field->insert(typed);
    } catch (const std::exception&) {
        // The field keeps its text.
        if (self) _open = false;
    }
}

}  // namespace km
