/*
 * Shows the operators who may take orders and turns a touch on one into the operatorChosen signal.
 * The constructor filters and sorts the given operators once into _listed and builds one entry for
 * each, so later changes to the given list do not show. A touch runs _onTap(), which awaits
 * askPin() if the current terminal wants a PIN and then emits only after a confirmed one. The
 * dialog compares the typed text with the PIN it was handed and gives back a plain bool. The touch
 * handlers and the coroutine hold the screen through a QPointer, since it may go while the dialog
 * is open.
 */
#include "login_screen.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/functions.h"
#include "model/shop/terminal.h"
#include "monitor/functions_ui.h"
#include "monitor/theme.h"
#include "monitor/widgets/brand_views.h"
#include "monitor/widgets/custom_text_button.h"
#include "monitor/widgets/dialog_panel.h"
#include "monitor/widgets/drag_scroll.h"
#include "monitor/widgets/keypad_field.h"
#include "monitor/widgets/list_entry.h"
#include "monitor/widgets/material_icon.h"
#include "operator_avatar.h"

namespace km {

namespace {

// An absent name and an empty one both give an empty string, which displayName() leaves out. Only
// the very first character is raised: "de LUCA" becomes "De luca".
QString capitalised(const std::optional<std::string>& name) {
    const QString text = QString::fromStdString(name.value_or(""));
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

// One operator of the list: the avatar and the displayed name; a touch chooses it.
ListEntry* operatorEntry(const Operator& op, QNetworkAccessManager* network, std::function<void()> onTap,
                         QWidget* parent) {
    const QString name = LoginScreen::displayName(op);
    // The initials come from the displayed name, so avatar and label agree even when the operator
    // has only one name.
    auto* avatar = new OperatorAvatar(QString::fromStdString(Functions::makeInitials(name.toStdString())),
                                      op.imageUrl, network);
    auto* entry = new ListEntry(QStringLiteral("operatorEntry"), avatar, name, Theme::bodyLarge(),
                                std::move(onTap), parent);
    entry->layout()->setContentsMargins(16, 8, 16, 8);
    entry->layout()->setSpacing(16);
    entry->label()->setObjectName(QStringLiteral("operatorName"));
    return entry;
}

QPixmap iconPixmap(MaterialIcon icon, const QColor& color) {
    QPixmap pixmap(24, 24);
    // A new QPixmap holds undefined pixels, so it is cleared before the icon is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintMaterialIcon(p, icon, 24, color);
    return pixmap;
}

}  // namespace

// _listed is filled before the body runs, as the body picks the message or the list by it. The
// network manager is a child of the screen and shared by its avatars, so pictures still loading
// end with the screen.
LoginScreen::LoginScreen(const std::vector<Operator>& operators, std::string shopCode, QWidget* parent)
    : QWidget(parent),
      _listed(listedOperators(operators, shopCode)),
      _network(new QNetworkAccessManager(this)) {
    auto* background = new BackgroundView(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);

    auto* centre = new QVBoxLayout(background);
    auto* card = new QFrame(background);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setMaximumSize(400, 400);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    card->setStyleSheet(QStringLiteral("#loginCard { background: white; border-radius: 12px; }"));
    centre->addWidget(card, 0, Qt::AlignCenter);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new LogoView(96, card), 0, Qt::AlignHCenter);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::grey300().name()));
    column->addWidget(divider);

    if (_listed.empty()) {
        auto* none = new QLabel(QStringLiteral("Non ci sono operatori\nabilitati aprendere ordini."), card);
        none->setObjectName(QStringLiteral("noOperators"));
        none->setAlignment(Qt::AlignCenter);
        none->setFont(Theme::headlineSmall());
        column->addWidget(none, 1);
        card->setMinimumWidth(360);
        // With nobody to list, the card keeps just the message: no scroll area and no entry to
        // touch.
        return;
    }
    auto* scroll = new QScrollArea(card);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setStyleSheet(QStringLiteral("background: white;"));
    // The list follows a finger, as the strips do.
    DragScroll::enable(scroll);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Each entry's handler holds this guarded pointer and its own copy of the operator, so it
    // depends neither on the screen still living nor on _listed.
    QPointer<LoginScreen> self(this);
    for (const Operator& op : _listed) {
        rows->addWidget(operatorEntry(
            op, _network,
            [self, op] {
                if (self) self->_onTap(op);
            },
            list));
    }
    // The scroll area stretches the list to its own height; the stretch takes the spare room, so
    // that a few rows stay at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // With the maximum of 400 set above, the card stays between 360 and 400 pixels each way,
    // whatever the length of the list.
    card->setMinimumSize(360, 360);
}

std::vector<Operator> LoginScreen::listedOperators(const std::vector<Operator>& operators,
                                                   std::string_view shopCode) {
    std::vector<Operator> result;
    // deletedAt is tested for presence only: a deletion date still to come leaves the operator out
    // as well.
    for (const Operator& op : operators)
        if (op.isActive && !op.deletedAt && op.canDoOperationOnProgram(shopCode, "order"))
            result.push_back(op.copy());
    // The sort ignores case and is stable: "Bruno", "anna", "ANNA" become "anna", "ANNA", "Bruno".
    // An absent first name counts as empty and stands first.
    std::stable_sort(result.begin(), result.end(), [](const Operator& a, const Operator& b) {
        return QString::fromStdString(a.firstName.value_or("")).toUpper() <
               QString::fromStdString(b.firstName.value_or("")).toUpper();
    });
    return result;
}

QString LoginScreen::displayName(const Operator& op) {
    QStringList parts;
    // Joining only the parts that have text avoids a stray blank: a lone last name "ROSSI" gives
    // "Rossi".
    for (const auto& name : {op.firstName, op.lastName})
        if (QString part = capitalised(name); !part.isEmpty()) parts << part;
    return parts.join(QLatin1Char(' '));
}

// The operator is taken by value because the coroutine may be suspended while the dialog is open;
// its own copy stays valid even if the entry touched is gone by then.
QCoro::Task<> LoginScreen::_onTap(Operator chosen) {
    QPointer<LoginScreen> self(this);
    if (Terminal::me()->needsLoginWithPin) {
        const bool confirmed = co_await askPin(this, chosen.pin);
        // self is tested first, as the screen may have been destroyed during the wait and must not
        // be used then. A cancelled dialog ends here too, without a signal.
        if (!self || !confirmed) co_return;
    }
    emit operatorChosen(chosen);
}

// The builder fills the panel, and its two buttons end the wait through route.pop() with a bool.
// An empty or wrong entry only shows a message and leaves the dialog open.
QCoro::Task<bool> LoginScreen::askPin(QWidget* context, std::optional<std::string> pin) {
    const QString expected = QString::fromStdString(pin.value_or(""));
    // An absent PIN turns into an empty expected text, so its absence is kept apart: for an
    // operator without a PIN, "Ok" refuses every entry.
    const bool hasPin = pin.has_value();
    // Named before it is awaited: g++ 12 destroys a lambda made inside a co_await expression twice.
    Functions::DialogBuilder builder = [expected, hasPin](DialogRoute& route) -> QWidget* {
        auto* panel = new DialogPanel(QStringLiteral("Inserisci il PIN"));
        auto* form = new QWidget(panel);
        auto* column = new QVBoxLayout(form);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* caption = new QLabel(QStringLiteral("PIN"), form);
        caption->setFont(Theme::bodySmall());
        caption->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::primary().name()));
        column->addWidget(caption);

        auto* box = new QFrame(form);
        box->setObjectName(QStringLiteral("pinBox"));
        box->setStyleSheet(QStringLiteral("#pinBox { border: 1px solid %1; border-radius: 4px; }")
                               .arg(Theme::outline().name()));
        auto* boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(8, 0, 0, 0);
        auto* field = new QLineEdit(box);
        field->setObjectName(QStringLiteral("pinField"));
        field->setAccessibleName(QStringLiteral("PIN"));
        field->setFrame(false);
        field->setFont(Theme::bodyLarge());
        field->setMaxLength(4);
        // The pattern also matches the empty text, so the field can be cleared; "Ok" deals with
        // that case itself. Together with the maximum length, it allows at most four digits.
        field->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        field->setEchoMode(QLineEdit::Password);
        field->setMinimumWidth(180);
        // A touch on the field opens the keypad: a touch screen has no keyboard.
        new KeypadField(field, KeypadKind::pin);
        boxRow->addWidget(field, 1);
        auto* toggle = new QToolButton(box);
        toggle->setObjectName(QStringLiteral("pinVisibility"));
        toggle->setAutoRaise(true);
        toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        // Without focus of its own, the button leaves the focus in the field when touched.
        toggle->setFocusPolicy(Qt::NoFocus);
        // Captures the button by value, since the click handler keeps a copy of this lambda and
        // runs long after the builder has returned.
        const auto showToggle = [toggle](bool hidden) {
            const MaterialIcon icon = hidden ? MaterialIcon::lock : MaterialIcon::lockOpen;
            toggle->setIcon(QIcon(iconPixmap(icon, QColor(0x9E, 0x9E, 0x9E))));
            toggle->setAccessibleName(QString::fromLatin1(materialIconName(icon)));
        };
        showToggle(true);
        QObject::connect(toggle, &QToolButton::clicked, field, [field, showToggle] {
            // hide is the state to change to: a masked field gives false, so the digits are shown
            // and the open lock appears; the next touch gives true and masks them again.
            const bool hide = field->echoMode() != QLineEdit::Password;
            field->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
            showToggle(hide);
        });
        boxRow->addWidget(toggle);
        column->addWidget(box);

        auto* error = new QLabel(form);
        error->setObjectName(QStringLiteral("pinError"));
        error->setFont(Theme::bodySmall());
        error->setStyleSheet(QStringLiteral("color: #b3261e;"));
        error->hide();
        column->addWidget(error);
        panel->addContent(form);

        // The keyboard's action key moves on; it confirms nothing.
        QObject::connect(field, &QLineEdit::returnPressed, field, [&route] { route.moveFocus(true); });

        auto* cancel =
            new CustomTextButton([&route] { route.pop(false); }, QStringLiteral("Cancella"), panel);
        auto* ok = new CustomTextButton(
            [&route, field, error, expected, hasPin] {
                // The entry is compared as text, not as a number, so leading zeros count: "0042"
                // and "42" differ.
                const QString text = field->text();
                if (text.isEmpty()) {
                    error->setText(QStringLiteral("Questo campo non può essere vuoto"));
                    error->show();
                } else if (hasPin && text == expected) {
                    route.pop(true);
                } else {
                    error->setText(QStringLiteral("PIN sbagliato"));
                    error->show();
                }
            },
            QStringLiteral("Ok"), panel);
        // In a dialog, an auto-default button would be pressed by the Enter key; with both
        // settings off, Enter in the field only moves the focus.
        for (auto* button : {cancel, ok}) {
            button->setAutoDefault(false);
            button->setDefault(false);
            panel->addAction(button);
        }
        route.setInitialFocus(field);
        return panel;
    };
    QCoro::Task<std::any> shown =
        Functions::showUnclosable(std::move(builder), context, QStringLiteral("PinDialog"));
    const std::any result = co_await shown;
    // A dialog that ends without a value counts as not confirmed. The cast needs exactly a bool,
    // so each route.pop() above must pass one; another type would throw.
    co_return result.has_value() && std::any_cast<bool>(result);
}

}  // namespace km
