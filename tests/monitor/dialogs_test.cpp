/*
 * Drives the modal dialogs of km::Functions over the fixture's window with simulated touches and
 * keys, and checks what their tasks deliver. A dialog test calls the function, whose route is
 * already open when the call returns, and finds that route with DialogRoute::top. It then answers
 * or dismisses the dialog, lets settled() turn the event loop until the task has finished, and
 * reads the result after that. The final test covers futureCustomBuilder, which returns a widget
 * directly, so it needs neither the window nor a task.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "dialog_fixture.h"
#include "monitor/functions_ui.h"
#include "monitor/widgets/custom_text_button.h"
#include "monitor/widgets/generic_error.h"
#include "monitor/widgets/progress_indicator.h"

using km::CustomTextButton;
using km::DialogRoute;
namespace F = km::Functions;

namespace {

// The message of the argument error that a finished task failed with, if any.
template <typename T>
QCoro::Task<std::optional<std::string>> argumentErrorOf(QCoro::Task<T>& task) {
    // The task is taken by reference and stays with the caller, so it has to outlive this
    // coroutine.
    try {
        // Awaiting a finished task does not suspend; it rethrows the exception stored in the task,
        // if there is one.
        co_await task;
    } catch (const std::invalid_argument& e) {
        co_return e.what();
    }
    // Reached when the task ended normally. An exception of another type is not caught here and
    // becomes the failure of the returned task.
    co_return std::nullopt;
}

// Each test has to end with its dialog closed, because the fixture's TearDown expects no open
// route.
class Dialogs : public DialogFixture {
  protected:
    // Compares the whole label and gives null when no button bears it, so a caller that uses the
    // result at once relies on the label being present.
    static CustomTextButton* button(DialogRoute* route, const QString& label) {
        for (auto* b : route->findChildren<km::CustomTextButton*>())
            if (b->text() == label) return b;
        return nullptr;
    }
};

TEST_F(Dialogs, AlertHasDefaultTitleAndClosesOnlyWithOk) {
    auto task = F::showAlert(&window, QStringLiteral("Sala   12\npiena"));
    // The route's name holds the text with its runs of whitespace reduced to single spaces: "Sala
    // 12\npiena" becomes "Sala 12 piena". The label checked below keeps the spaces and the line
    // break as given.
    auto* route = DialogRoute::top(QStringLiteral("Alert: Sala 12 piena"));
    ASSERT_NE(route, nullptr);
    // The barrier is a view of the window itself, over all of it.
    EXPECT_FALSE(route->isWindow());
    EXPECT_EQ(route->parentWidget(), &window);
    // A child's geometry is in its parent's coordinates, so it can be compared with the window's
    // rect, which starts at (0, 0).
    EXPECT_EQ(route->geometry(), window.rect());
    EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Attenzione !"));
    // Tests the horizontal flag alone; the label may carry a vertical alignment as well.
    EXPECT_TRUE(route->findChild<QLabel*>(QStringLiteral("dialogTitle"))->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
              QStringLiteral("Sala   12\npiena"));
    ASSERT_EQ(route->findChildren<CustomTextButton*>().size(), 1);

    // Neither a touch outside nor the back action closes it.
    clickOutside(route);
    QTest::keyClick(route, Qt::Key_Escape);
    route->close();
    // settled() turns the loop up to five times, so a completion that one of the three attempts
    // had queued would have come through before this is judged.
    EXPECT_FALSE(settled(task));
    EXPECT_TRUE(route->isVisible());

    auto* ok = button(route, QStringLiteral("OK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isFilled());
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(settled(task));
    QCoro::waitFor(task);
}

TEST_F(Dialogs, AlertWithTitle) {
    auto task = F::showAlert(&window, QStringLiteral("Errore scaricamento configurazione. Riprovare."),
                             QStringLiteral("Errore"));
    auto* route = DialogRoute::top();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Errore"));
    button(route, QStringLiteral("OK"))->onPressed();
    ASSERT_TRUE(settled(task));
}

TEST_F(Dialogs, AlertWithoutTextFailsAndShowsNothing) {
    // The call itself does not throw: the error is kept in the returned task and appears when that
    // is awaited.
    auto task = F::showAlert(&window, std::nullopt);
    EXPECT_EQ(DialogRoute::top(), nullptr);
    ASSERT_TRUE(settled(task));
    // settled() is true for a failed task as well as for a successful one, so the message is what
    // proves the failure.
    EXPECT_EQ(QCoro::waitFor(argumentErrorOf(task)), "Either text or child must be provided");
}

TEST_F(Dialogs, AskDescriptionResults) {
    // The ways to end the dialog. OK and Enter differ when nothing was typed and there is no
    // previous value: OK gives none, Enter gives the empty text.
    enum class Close { ok, enter, outside, escape };
    struct Case {
        const char* name;
        std::optional<QString> previous;
        std::optional<QString> typed;  // replaces the field's text by hand
        Close close;
        // None and an empty text are different results here: a dismissed dialog gives none, a
        // field emptied by hand gives the empty text.
        std::optional<QString> result;
    };
    const Case cases[] = {
        {"untouched OK without value gives none", std::nullopt, std::nullopt, Close::ok, std::nullopt},
        {"untouched OK gives the previous value", QStringLiteral("10.0.0.5"), std::nullopt, Close::ok,
         QStringLiteral("10.0.0.5")},
        {"emptied field gives the empty text", QStringLiteral("ABC123"), QString(), Close::ok, QString()},
        {"typed text", std::nullopt, QStringLiteral("192.168.1.20"), Close::ok,
         QStringLiteral("192.168.1.20")},
        {"Enter gives the field's text", std::nullopt, QStringLiteral("xyz"), Close::enter,
         QStringLiteral("xyz")},
        {"untouched Enter gives the empty field", std::nullopt, std::nullopt, Close::enter, QString()},
        {"touch outside gives none", QStringLiteral("abc"), QStringLiteral("def"), Close::outside,
         std::nullopt},
        {"back action gives none", QStringLiteral("abc"), std::nullopt, Close::escape, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = F::askDescription(&window, QStringLiteral("Indirizzo Server"), false, c.previous);
        auto* route = DialogRoute::top(QStringLiteral("AskDescription: Indirizzo Server"));
        ASSERT_NE(route, nullptr);
        auto* field = route->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), c.previous.value_or(QString()));
        // An engaged but empty value still counts as typed. For "ABC123" with QString(), Backspace
        // deletes the selected text, keyClicks adds nothing, and OK then gives the empty text
        // instead of "ABC123".
        if (c.typed) {
            // Without the selection, Backspace would remove one character at most and the typed
            // text would join what is left of the previous value.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, *c.typed);
        }
        switch (c.close) {
            case Close::ok:
                QTest::mouseClick(button(route, QStringLiteral("OK")), Qt::LeftButton);
                break;
            case Close::enter:
                QTest::keyClick(field, Qt::Key_Return);
                break;
            case Close::outside:
                // The field holds "def" by now in the case that ends this way, and the expected
                // none shows that typed text is dropped on dismissal.
                clickOutside(route);
                break;
            case Close::escape:
                QTest::keyClick(route, Qt::Key_Escape);
                break;
        }
        ASSERT_TRUE(settled(task));
        EXPECT_EQ(QCoro::waitFor(task), c.result);
    }
}

TEST_F(Dialogs, AskDescriptionField) {
    auto task =
        F::askDescription(&window, QStringLiteral("Matricola forzata"), true, QStringLiteral("A1B2C3"));
    auto* route = DialogRoute::top(QStringLiteral("AskDescription: Matricola forzata"));
    ASSERT_NE(route, nullptr);
    auto* field = route->findChild<QLineEdit*>();
    // The third argument, true here and false in the test above, hides the typed characters.
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->width(), 160);
    // focusWidget() gives the child that last took the focus within the route, so the check does
    // not depend on the window being active.
    EXPECT_EQ(route->focusWidget(), field);
    EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Matricola forzata"));
    EXPECT_TRUE(button(route, QStringLiteral("OK"))->isFilled());
    // A touch on the dialog itself does not dismiss it.
    QTest::mouseClick(route->findChild<QLabel*>(QStringLiteral("dialogTitle")), Qt::LeftButton);
    EXPECT_FALSE(settled(task));
    // Dismissing gives none even though the field still holds "A1B2C3".
    route->dismiss();
    ASSERT_TRUE(settled(task));
    EXPECT_EQ(QCoro::waitFor(task), std::nullopt);
}

TEST_F(Dialogs, CustomDialogCompletesWithItsValue) {
    // The builder receives the route so that its content can end the dialog: pop(42) closes it and
    // hands over the value. The button keeps a reference to the route, which is valid while the
    // button lives as a descendant of that route.
    auto builder = [](DialogRoute& route) -> QWidget* {
        auto* choice = new CustomTextButton([&route] { route.pop(42); }, QStringLiteral("Consegnato"));
        return choice;
    };
    auto task = F::showCustomDialog<int>(builder, &window, QStringLiteral("WorkingStatusAction"));
    auto* route = DialogRoute::top(QStringLiteral("WorkingStatusAction"));
    ASSERT_NE(route, nullptr);
    QTest::mouseClick(button(route, QStringLiteral("Consegnato")), Qt::LeftButton);
    ASSERT_TRUE(settled(task));
    EXPECT_EQ(QCoro::waitFor(task), 42);

    // The same builder without a name: the route then has no routeName, and a touch outside ends
    // it with none instead of 42.
    auto dismissed = F::showCustomDialog<int>(builder, &window);
    route = DialogRoute::top();
    ASSERT_NE(route, nullptr);
    EXPECT_FALSE(route->routeName().has_value());
    clickOutside(route);
    ASSERT_TRUE(settled(dismissed));
    EXPECT_EQ(QCoro::waitFor(dismissed), std::nullopt);
}

TEST_F(Dialogs, UnclosableIgnoresOutsideAndBack) {
    auto task = F::showUnclosable(
        [](DialogRoute& route) -> QWidget* {
            return new CustomTextButton([&route] { route.pop(QStringLiteral("fatto")); },
                                        QStringLiteral("Conferma"));
        },
        &window, QStringLiteral("Unclosable"));
    auto* route = DialogRoute::top(QStringLiteral("Unclosable"));
    ASSERT_NE(route, nullptr);
    clickOutside(route);
    QTest::keyClick(route, Qt::Key_Escape);
    EXPECT_FALSE(settled(task));
    // With both ways of dismissal ignored, the content's own call of pop is what ends this dialog.
    button(route, QStringLiteral("Conferma"))->onPressed();
    ASSERT_TRUE(settled(task));
    // The result arrives as std::any, and any_cast needs the exact type that was given to pop, a
    // QString here; another type would throw std::bad_any_cast.
    EXPECT_EQ(std::any_cast<QString>(QCoro::waitFor(task)), QStringLiteral("fatto"));
}

TEST_F(Dialogs, RouteDestroyedWhileOpenCompletesWithNone) {
    auto task = F::askDescription(&window, QStringLiteral("Titolo"));
    // Stands for a dialog that vanishes without an answer. The task must still finish, or whoever
    // awaits it would wait forever.
    delete DialogRoute::top();
    ASSERT_TRUE(settled(task));
    EXPECT_EQ(QCoro::waitFor(task), std::nullopt);
}

// Which view futureCustomBuilder gives for each state of the snapshot.
TEST(FutureCustomBuilder, ViewByState) {
    using Snapshot = km::AsyncSnapshot<QString>;
    using km::ConnectionState;
    enum class View { progress, none, data, error };
    struct Case {
        const char* name;
        Snapshot snapshot;
        // Matters in the waiting state, where it keeps data already held on view instead of the
        // progress view. The "active" case sets it too and still expects progress.
        bool blockSpin;
        bool withNone;
        View view;
        QString text;  // the data shown, or the error message
    };
    // Snapshots carry errors as std::exception_ptr. A non-empty HttpClientError message is shown
    // as it is; an empty one, or another exception type such as the runtime_error "x", gives the
    // general text.
    const auto http = [](const char* m) { return std::make_exception_ptr(km::HttpClientError(m)); };
    const Case cases[] = {
        {"not started", Snapshot::nothing(), false, false, View::progress, {}},
        {"not started with none view", Snapshot::nothing(), false, true, View::none, {}},
        {"waiting", Snapshot::waiting(), false, true, View::progress, {}},
        {"waiting with blockSpin keeps the data", Snapshot::withData(ConnectionState::waiting, "vecchio"),
         true, false, View::data, "vecchio"},
        {"active", Snapshot::withData(ConnectionState::active, "x"), true, false, View::progress, {}},
        {"done", Snapshot::withData(ConnectionState::done, "7"), false, false, View::data, "7"},
        {"done without data", Snapshot{ConnectionState::done, std::nullopt, nullptr}, false, false,
         View::data, "<none>"},
        {"http error with message",
         Snapshot::withError(ConnectionState::done, http("Timeout di connessione")), false, false,
         View::error, "Timeout di connessione"},
        {"http error without message", Snapshot::withError(ConnectionState::done, http("")), false, false,
         View::error, "Qualcosa è andato storto"},
        {"other error",
         Snapshot::withError(ConnectionState::done, std::make_exception_ptr(std::runtime_error("x"))), false,
         false, View::error, "Qualcosa è andato storto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call is given no parent widget, so the unique_ptr deletes the view at the end of
        // each turn.
        std::unique_ptr<QWidget> view(F::futureCustomBuilder(
            [](const std::optional<QString>& data) -> QWidget* {
                auto* label = new QLabel(data.value_or(QStringLiteral("<none>")));
                label->setObjectName(QStringLiteral("data"));
                return label;
            },
            c.snapshot, c.blockSpin,
            c.withNone ? std::function<QWidget*()>([] {
                // Passed where a case wants a none view; the other cases pass an empty
                // std::function, and "not started" then falls back to progress.
                auto* w = new QWidget;
                w->setObjectName(QStringLiteral("none"));
                return w;
            })
                       : std::function<QWidget*()>()));
        ASSERT_NE(view, nullptr);
        switch (c.view) {
            case View::progress:
                // findChild searches the descendants and not the view itself, so the indicator is
                // expected inside an enclosing widget.
                EXPECT_NE(view->findChild<km::ProgressIndicator*>(QStringLiteral("progressIndicator")),
                          nullptr);
                break;
            case View::none:
                EXPECT_EQ(view->objectName(), QStringLiteral("none"));
                break;
            case View::data:
                // The name is set by the data builder alone, so once it matches, the static_cast
                // to QLabel below is valid.
                ASSERT_EQ(view->objectName(), QStringLiteral("data"));
                EXPECT_EQ(static_cast<QLabel*>(view.get())->text(), c.text);
                break;
            case View::error:
                // Declared without braces, which the language allows here because no further case
                // label follows that would jump past the initialisation.
                auto* error = qobject_cast<km::GenericError*>(view.get());
                ASSERT_NE(error, nullptr);
                EXPECT_EQ(error->message(), c.text);
                break;
        }
    }
}

}  // namespace
