/*
 * Builds the start screen and drives the server set-up behind it. The constructor lays out the
 * card and a hidden overlay, then leaves the start values to the first turn of the event loop. A
 * tap on the button starts the set-up coroutine with the address in use, a hold asks for another
 * address first. The coroutine goes through serial, link, server, configuration, terminal,
 * operators and log file in that order, as the later steps rest on the earlier ones. A run counter
 * and a guarded pointer to the screen tell a resumed coroutine whether it may still touch the
 * members.
 */
#include "server_login_screen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/device_serial.h"
#include "foundation/logger.h"
#include "foundation/shared_preferences_helper.h"
#include "foundation/syslog.h"
#include "link/jrpc_client.h"
#include "link/jrpc_context.h"
#include "link/reply_error.h"
#include "model/config/configuration.h"
#include "monitor/app_scope.h"
#include "monitor/functions_ui.h"
#include "monitor/theme.h"
#include "monitor/widgets/brand_views.h"
#include "monitor/widgets/custom_text_button.h"
#include "monitor/widgets/keypad_field.h"
#include "monitor/widgets/number_formatter.h"
#include "monitor/widgets/press_and_hold.h"
#include "monitor/widgets/progress_indicator.h"

namespace km {

namespace {

QString configurationError() {
    return QStringLiteral("Errore scaricamento configurazione. Riprovare.");
}

QString registrationError(const std::string& serial) {
    return QStringLiteral("Impossibile registrare il terminale con matricola %1. Riprovare.")
        .arg(QString::fromStdString(serial));
}

// The message for a work area or a server address that the link cannot use; none when both serve.
std::optional<QString> invalidInput(const QString& area, const std::optional<std::string>& address) {
    // The conversion clears ok for text that is no number: an empty area or "4a" is refused that
    // way, while "-1" converts and is refused by the range check. Zero and the greatest work area
    // both pass.
    bool ok = false;
    const qlonglong number = area.toLongLong(&ok);
    if (!ok || number < 0 || number > JRPCContext::kMaxWorkArea)
        return QStringLiteral("Area di lavoro non valida: indicare un numero da 0 a %1.")
            .arg(JRPCContext::kMaxWorkArea);
    // No address at all is valid, because the link then looks for the server by itself. An empty
    // string is still an address here and goes through the check.
    if (address && !SyslogUdpClient::isNumericAddress(*address))
        return QStringLiteral("Indirizzo del server non valido: indicare un indirizzo IP numerico.");
    return std::nullopt;
}

// The parameter is taken by value so that the coroutine's own frame holds the text. A coroutine
// lambda would instead read its capture through the lambda object, which may be gone when the task
// resumes.
QCoro::Task<std::optional<std::string>> readySerial(std::string serial) {
    co_return serial;
}

// Stores a preference; when the store cannot keep it, that is logged and false.
template <class Write>
bool stored(Write&& write) {
    // Just the store's own error is turned into false; another exception leaves through this
    // function to the caller.
    try {
        write();
        return true;
    } catch (const PreferencesError& e) {
        Logging::logger().w(std::string("Preference kept for this run only: ") + e.what());
        return false;
    }
}

// The serial this run uses becomes the current terminal's.
void applySerial(const std::string& serial) {
    // The terminal is copied, changed and put back whole, so its other fields stay as they were.
    // The kept serial is set with it, so that a later set-up without a forced serial finds one
    // kept and takes the current terminal's serial.
    Terminal terminal = *Terminal::me();
    terminal.sn = serial;
    Terminal::setMe(std::move(terminal));
    DeviceSerial::setKept(serial);
}

}  // namespace

ServerLoginScreen::ServerLoginScreen(std::optional<QString> workArea, QString title,
                                     TerminalType terminalType, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _terminalType(terminalType) {
    // A missing and an empty work area both start as "1", so the field opens with a usable number.
    _area = workArea && !workArea->isEmpty() ? *workArea : QStringLiteral("1");
    // These are defaults the owner may replace after construction. The deferred read at the end of
    // the constructor leaves time to put another serial source in place.
    deviceSerial = [] { return DeviceSerial::getDeviceInfo(); };
    // This asks the event loop to leave and returns, so the code after a call of exitProcess still
    // runs.
    exitProcess = [](int code) { QCoreApplication::exit(code); };

    auto* background = new BackgroundView(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto* centre = new QVBoxLayout(background);

    auto* scroll = new QScrollArea(background);
    scroll->setObjectName(QStringLiteral("setupScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumWidth(480);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("#setupScroll { background: transparent; }"));
    // The viewport would otherwise paint its own colour over the background around the card and at
    // its round corners.
    scroll->viewport()->setAutoFillBackground(false);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("setupCard"));
    card->setStyleSheet(QStringLiteral("#setupCard { background: white; border-radius: 12px; }"));
    // The card is made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(card);
    centre->addWidget(scroll, 0, Qt::AlignCenter);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* logo = new LogoView(96, card);
    logo->setCursor(Qt::PointingHandCursor);
    auto* logoPress = new PressAndHold(logo, longPressMs);
    QObject::connect(logoPress, &PressAndHold::tapped, this,
                     [] { QDesktopServices::openUrl(QUrl(QStringLiteral(KM_MAKER_PAGE_URL))); });
    column->addWidget(logo, 0, Qt::AlignHCenter);

    auto* titleLabel = new QLabel(_title, card);
    titleLabel->setObjectName(QStringLiteral("setupTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFont(Theme::headlineSmall());
    column->addWidget(titleLabel);

    auto* areaCaption = new QLabel(QStringLiteral("Area di lavoro"), card);
    areaCaption->setFont(Theme::bodySmall());
    areaCaption->setAlignment(Qt::AlignCenter);
    column->addWidget(areaCaption);
    _areaField = new QLineEdit(_area, card);
    _areaField->setObjectName(QStringLiteral("areaField"));
    _areaField->setAccessibleName(QStringLiteral("Area di lavoro"));
    _areaField->setAlignment(Qt::AlignCenter);
    _areaField->setFont(Theme::headlineMedium());
    _areaField->setInputMethodHints(Qt::ImhDigitsOnly);
    _areaField->setValidator(new NumberFormatter(_areaField));
    new KeypadField(_areaField, KeypadKind::workArea);
    _areaField->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 4px; }")
            .arg(Theme::outline().name()));
    // Clearing the field does not clear the area: the last text that was not empty stays in use.
    // Deleting "12" one character at a time leaves "1" in _area while the field is empty.
    QObject::connect(_areaField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) _area = text;
    });
    column->addWidget(_areaField);

    auto* values = new QWidget(card);
    auto* valuesRow = new QHBoxLayout(values);
    valuesRow->setContentsMargins(0, 0, 0, 0);
    _versionLabel = new QLabel(values);
    _versionLabel->setObjectName(QStringLiteral("versionLabel"));
    // The serial label gets the same setting below. The serial can be typed by the operator, and
    // plain text shows characters such as "<" as they are instead of reading them as markup.
    _versionLabel->setTextFormat(Qt::PlainText);
    _serialLabel = new QLabel(values);
    _serialLabel->setObjectName(QStringLiteral("serialLabel"));
    _serialLabel->setTextFormat(Qt::PlainText);
    valuesRow->addWidget(_versionLabel);
    valuesRow->addStretch(1);
    valuesRow->addWidget(_serialLabel);
    _serialPress = new PressAndHold(_serialLabel, longPressMs);
    QObject::connect(_serialPress, &PressAndHold::held, this, [this] { _onSerialHeld(); });
    column->addWidget(values);

    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::grey300().name()));
    column->addWidget(divider);

    _connect = new QPushButton(QStringLiteral("COLLEGA"), card);
    _connect->setObjectName(QStringLiteral("connectButton"));
    _connect->setAutoDefault(false);
    _connect->setFont(Theme::labelLarge());
    _connect->setMinimumHeight(40);
    _connect->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px; }")
            .arg(Theme::primary().name(), Theme::onPrimary().name()));
    // The button's own clicked signal is left unconnected, since tap and hold lead to different
    // actions: a tap uses the address in use, a hold asks for one.
    _connectPress = new PressAndHold(_connect, longPressMs);
    QObject::connect(_connectPress, &PressAndHold::tapped, this, [this] { _onConnect(); });
    QObject::connect(_connectPress, &PressAndHold::held, this, [this] { _onConnectHeld(); });
    column->addWidget(_connect);
    // The card shows whole where the window has room for it, and scrolls where it has not.
    card->setMinimumWidth(400);
    // The horizontal bar is switched off, so the width of the vertical bar is added to the card's
    // 400; without it, a showing bar would cut off the card's right edge. The height follows the
    // card up to a limit: a card of 500 gets 500, a card of 700 gets 560 and scrolls.
    scroll->setMinimumWidth(400 + scroll->verticalScrollBar()->sizeHint().width());
    scroll->setMinimumHeight(qMin(card->sizeHint().height(), 560));

    // The overlay of a running set-up takes every touch.
    _overlay = new QFrame(this);
    _overlay->setObjectName(QStringLiteral("setupOverlay"));
    _overlay->setStyleSheet(QStringLiteral("#setupOverlay { background: rgba(0, 0, 0, 138); }"));
    auto* overlayCentre = new QVBoxLayout(_overlay);
    auto* overlayCard = new QFrame(_overlay);
    overlayCard->setObjectName(QStringLiteral("overlayCard"));
    overlayCard->setStyleSheet(QStringLiteral("#overlayCard { background: white; border-radius: 12px; }"));
    overlayCard->setMinimumWidth(360);
    auto* overlayColumn = new QVBoxLayout(overlayCard);
    overlayColumn->setContentsMargins(24, 24, 24, 24);
    _overlayText = new QLabel(overlayCard);
    _overlayText->setObjectName(QStringLiteral("statusText"));
    _overlayText->setTextFormat(Qt::PlainText);
    _overlayText->setAlignment(Qt::AlignCenter);
    _overlayText->setFont(Theme::bodyLarge());
    overlayColumn->addWidget(_overlayText);
    overlayColumn->addWidget(centredProgressIndicator());
    // While no server is found the operator can stop, change the area or the address and retry.
    _stop = new CustomTextButton([this] { _stopWaiting(); }, QStringLiteral("Interrompi"), overlayCard);
    _stop->setObjectName(QStringLiteral("stopSetupButton"));
    _stop->hide();
    overlayColumn->addWidget(_stop, 0, Qt::AlignHCenter);
    overlayCentre->addWidget(overlayCard, 0, Qt::AlignCenter);
    // The overlay belongs to no layout, so it has no useful geometry until _setBusy lays it over
    // the screen.
    _overlay->hide();

    // Read once the screen's owner has set it up.
    QTimer::singleShot(0, this, [this] { readStartValues(); });
}

ServerLoginScreen::~ServerLoginScreen() = default;

// Null before the first set-up, after a stop, and once the link object itself has been destroyed.
JRPCClient* ServerLoginScreen::link() const {
    return _link.data();
}

QCoro::Task<> ServerLoginScreen::readStartValues() {
    QPointer<ServerLoginScreen> self(this);
    // The three values are at hand at once here; the row is shown from them.
    std::optional<std::string> device;
    // A device that fails to give its serial counts as one without a serial, so the screen still
    // opens with a forced or a generated one.
    try {
        device = deviceSerial ? deviceSerial() : std::nullopt;
    } catch (const std::exception& e) {
        Logging::logger().w(std::string("Device serial not read: ") + e.what());
    }
    const std::optional<std::string> forced = _forcedSerial();
    if (!self) co_return;
    _showStartValues(device, forced);
}

// A serial already shown wins; otherwise the forced one, then the device's, then a generated one.
// An empty forced serial counts as none: with "" forced and "A1" from the device, "A1" is shown.
// To have the serial chosen anew, _shownSerial must be reset before the call.
void ServerLoginScreen::_showStartValues(std::optional<std::string> device,
                                         std::optional<std::string> forced) {
    if (!_shownSerial || _shownSerial->isEmpty()) {
        std::string serial = forced && !forced->empty() ? *forced : device.value_or("");
        if (serial.empty()) {
            serial = DeviceSerial::generateRandomSN();
            // The generated serial is stored as the forced one, so that the next start shows the
            // same serial instead of generating another.
            _keepForcedSerial(serial);
            DeviceSerial::setKept(serial);
        }
        _shownSerial = QString::fromStdString(serial);
    }
    _versionLabel->setText(QStringLiteral("Versione ") + QCoreApplication::applicationVersion());
    _serialLabel->setText(QStringLiteral("Matricola: ") + *_shownSerial);
}

QCoro::Task<> ServerLoginScreen::_onSerialHeld() {
    // The screen may be destroyed while the prompt is open. The guarded pointer then turns null,
    // and it has to be tested after the wait before a member is touched.
    QPointer<ServerLoginScreen> self(this);
    QCoro::Task<std::optional<QString>> asked =
        Functions::askDescription(this, QStringLiteral("Matricola forzata"), false, _shownSerial);
    std::optional<QString> answer = co_await asked;
    if (!self) co_return;
    // A cancelled prompt gives no answer and changes nothing, while a blank answer removes the
    // forced serial. The two cases must stay apart.
    if (answer) {
        const QString serial = answer->trimmed();
        if (!serial.isEmpty()) {
            _shownSerial = serial;
            _keepForcedSerial(serial.toStdString());
        } else {
            // Without this reset _showStartValues would keep the old serial, and the device's
            // would not come back into view.
            _shownSerial.reset();
            _keepForcedSerial(std::nullopt);
        }
    }
    co_await readStartValues();
}

// A value held for this run hides the stored one. The result can be an empty string, which means a
// removal the store could not carry out, so callers test for emptiness as well as for none.
std::optional<std::string> ServerLoginScreen::_forcedSerial() const {
    return _unsavedForcedSerial ? _unsavedForcedSerial : SharedPreferencesHelper::getFixedSN();
}

std::optional<std::string> ServerLoginScreen::_serverAddress() const {
    return _unsavedServerAddress ? _unsavedServerAddress : SharedPreferencesHelper::getServerIp();
}

// After a successful write the held value is dropped and the store is read again. After a failed
// removal "" is held: if "A1" is stored and cannot be deleted, the empty value hides it for the
// rest of the run.
void ServerLoginScreen::_keepForcedSerial(const std::optional<std::string>& serial) {
    const bool kept = stored([&] {
        if (serial)
            SharedPreferencesHelper::setFixedSN(*serial);
        else
            SharedPreferencesHelper::deleteFixedSN();
    });
    if (kept)
        _unsavedForcedSerial.reset();
    else
        _unsavedForcedSerial = serial.value_or("");
}

// The task is not awaited: the set-up starts at once, runs on by itself and reports through the
// overlay, the alerts and the signals.
void ServerLoginScreen::_onConnect() {
    if (_busy) return;
    _jrpcSetup(_serverAddress());
}

// Works only during the search for the server; the later steps cannot be stopped from here. The
// counter has to go up before the link is closed, because closing fails the wait in _jrpcSetup,
// and the resumed set-up must already see that it was stopped.
void ServerLoginScreen::_stopWaiting() {
    if (!_busy || !_waitingForServer) return;
    ++_runs;  // the stopped set-up ends quietly once its wait returns
    _waitingForServer = false;
    _stop->hide();
    Logging::logger().i("Server set-up stopped while waiting for the server");
    // The link goes with its search: the next set-up makes one for the area and address it is given.
    _link = nullptr;
    AppScope::current().get<WorkProcess>().closeJRPCClient();
    _setBusy(false);
}

QCoro::Task<> ServerLoginScreen::_onConnectHeld() {
    if (_busy) co_return;
    QPointer<ServerLoginScreen> self(this);
    QCoro::Task<std::optional<QString>> asked = Functions::askDescription(
        this, QStringLiteral("Indirizzo Server"), false,
        [this]() -> std::optional<QString> {
            // The prompt opens with the address in use, including one held for this run only.
            if (auto saved = _serverAddress()) return QString::fromStdString(*saved);
            return std::nullopt;
        }(),
        KeypadKind::serverAddress);
    std::optional<QString> answer = co_await asked;
    // A blank answer is treated like a cancelled prompt: it starts nothing and leaves the saved
    // address in place.
    if (!self || !answer || answer->trimmed().isEmpty()) co_return;
    const std::string address = answer->trimmed().toStdString();
    // An address the link cannot use is not saved.
    if (auto problem = invalidInput(_area, address)) {
        co_await Functions::showAlert(this, *problem);
        co_return;
    }
    // The address is saved before the set-up runs, so it stays for the next tap even when this
    // attempt fails.
    if (stored([&] { SharedPreferencesHelper::setServerIP(address); }))
        _unsavedServerAddress.reset();
    else
        _unsavedServerAddress = address;
    _jrpcSetup(address);
}

// The overlay takes the screen's size at the moment of the call and is raised above its siblings,
// so that it lies over the card and catches the touches meant for it.
void ServerLoginScreen::_setBusy(bool busy) {
    _busy = busy;
    _overlay->setGeometry(rect());
    _overlay->setVisible(busy);
    if (busy) _overlay->raise();
}

void ServerLoginScreen::_setStatus(const QString& text) {
    _statusText = text;
    _overlayText->setText(text);
    emit statusChanged(text);
}

// The overlay goes before the alert is shown. The process is told to end once the alert has been
// closed, and setupFailed is not emitted on this way out.
QCoro::Task<> ServerLoginScreen::_fatal(QString message) {
    QPointer<ServerLoginScreen> self(this);
    _setBusy(false);
    co_await Functions::showAlert(this, message);
    if (!self) co_return;
    exitProcess(2);
}

// The screen is idle from the moment the overlay goes, but setupFailed is emitted after the alert
// has been closed.
QCoro::Task<> ServerLoginScreen::_failed(QString message) {
    QPointer<ServerLoginScreen> self(this);
    _setBusy(false);
    co_await Functions::showAlert(this, message);
    if (!self) co_return;
    emit setupFailed();
}

QCoro::Task<> ServerLoginScreen::_jrpcSetup(std::optional<std::string> serverAddress) {
    QPointer<ServerLoginScreen> self(this);
    // Tested here as well as in the callers: another set-up may have started while the address
    // prompt was open.
    if (_busy) co_return;
    // Refused input returns before the run is counted and before the screen turns busy, so there
    // is nothing to undo.
    if (auto problem = invalidInput(_area, serverAddress)) {
        co_await Functions::showAlert(this, *problem);
        co_return;
    }
    // The number of this run. _stopWaiting raises the counter, so a run that no longer matches it
    // was stopped and must leave the screen alone.
    const int run = ++_runs;
    // C++ allows no co_await inside a catch handler. The handlers therefore just record the
    // message, and the alerts are awaited after the try block.
    std::optional<QString> failure;  // an alert that sends the screen back to idle
    std::optional<QString> fatal;    // an alert that ends the process
    try {
        _setupSerial = _forcedSerial();
        std::string serial;
        if (_setupSerial && !_setupSerial->empty()) {
            serial = *_setupSerial;
            applySerial(serial);
        } else if (!DeviceSerial::kept() && _shownSerial && !_shownSerial->isEmpty()) {
            // With no forced serial and none kept yet, the serial the operator sees on the screen
            // becomes the terminal's.
            serial = _shownSerial->toStdString();
            applySerial(serial);
        } else {
            // The current terminal's serial comes first, then the kept one, then an empty text
            // when neither exists.
            serial = Terminal::me()->sn.value_or(DeviceSerial::kept().value_or(""));
        }

        // The work process makes its link once; a set-up run again after a failure takes the
        // same link, which reconnects on its own once it has found the server.
        WorkProcess& work = AppScope::current().get<WorkProcess>();
        // Has to be read before setupJRPCClient, which makes the link. A link taken over from an
        // earlier set-up keeps the hooks it was given then.
        const bool fresh = work.jrpcClient() == nullptr;
        JRPCClient* link = work.setupJRPCClient(_area.toStdString());
        _link = link;
        if (fresh) {
            // The link asks for the device serial once made: it is the serial of this run.
            link->deviceInfo = [serial] { return readySerial(serial); };
            if (linkSetup) linkSetup(*link);
        }
        _setBusy(true);
        _setStatus(QStringLiteral("Attendo di trovare il server"));
        // A link that already has its peer skips the wait, and the stop button is not shown.
        if (!link->peer()) {
            _waitingForServer = true;
            _stop->show();
            // A stop closes the link, which fails this wait.
            QCoro::Task<> found = link->init(serverAddress);
            co_await found;
            // The screen is tested first, since the other two tests read its members. They cover a
            // stopped run and a link that has gone.
            if (!self || run != _runs || !_link) co_return;
            _waitingForServer = false;
            _stop->hide();
        }
        AppScope::current().get<AccessContextProvider>().setAccessContext(AccessContextJRPC{link});

        _setStatus(QStringLiteral("Server trovato all'indirizzo ") +
                   (link->serverAddress() ? link->serverAddress()->toString() : QString()));
        // Stored once the server has been found, so an area without a server does not replace the
        // saved one. A failed write is logged and the set-up goes on.
        stored([&] { SharedPreferencesHelper::setArea(_area.toStdString()); });

        Configuration* configuration = nullptr;
        // An unreadable reply leaves the pointer null and becomes the fatal message below. Other
        // errors, such as a broken connection, pass to the outer handlers, after which the
        // operator can try again.
        try {
            QCoro::Task<Configuration*> config =
                link->getConfig(QCoreApplication::applicationVersion().toStdString());
            configuration = co_await config;
        } catch (const ReplyError& e) {
            // An unreadable configuration counts as none; the message names key paths only.
            Logging::logger().e(e.what());
        }
        if (!self || !_link) co_return;
        if (!configuration) {
            fatal = configurationError();
        } else {
            std::optional<Terminal> found;
            int matches = 0;
            for (const Terminal& t : configuration->terminals)
                if (t.sn == serial && t.type == _terminalType) {
                    ++matches;
                    found = t;
                }
            // Exactly one terminal must have both this serial and this type. With none there is
            // nothing to take, and with two the choice would be arbitrary: found holds the last
            // one and is reset. Both cases lead to registration.
            if (matches != 1) {
                found.reset();
                // The registration is sent a copy of the current terminal with the type and serial
                // of this screen; the current terminal itself is not changed here.
                Terminal terminal = *Terminal::me();
                terminal.type = _terminalType;
                terminal.sn = serial;
                bool registered = false;
                try {
                    QCoro::Task<bool> registration = link->registerTerminalWithCloning(std::move(terminal));
                    // An exception leaves registered false, so a failed request and a refusal end
                    // with the same fatal message.
                    registered = co_await registration;
                } catch (const std::exception& e) {
                    Logging::logger().e(std::string("Terminal registration failed: ") + e.what());
                }
                if (!self || !_link) co_return;
                if (registered)
                    found = *Terminal::me();
                else
                    fatal = registrationError(serial);
            }
            if (found) {
                // The chosen terminal must be current before the steps below, because the log
                // file's flag is read from it.
                Terminal::setMe(*found);
                // The returned value is not used: without fresh operators the set-up continues,
                // and just the loss of the screen or the link ends it.
                QCoro::Task<bool> sync = _proceedWithSync(*link);
                co_await sync;
                if (!self || !_link) co_return;
                AppScope::current().get<Authentication>().setCustomerCode(Configuration::instance().shopCode);
                if (Configuration::instance().enableLogging) {
                    try {
                        QCoro::Task<> opening = link->openLogFile(Terminal::me()->checkBoolFlag("f15"));
                        co_await opening;
                    } catch (const std::exception& e) {
                        // The monitor works on without its log file.
                        Logging::logger().w(std::string("Log file not opened: ") + e.what());
                    }
                    if (!self) co_return;
                }
                // Success returns past the closing steps below, so _busy stays true and the
                // overlay keeps covering the screen.
                emit setupSucceeded();
                co_return;
            }
        }
    } catch (const std::invalid_argument& e) {
        // This handler must stand before the one for std::exception, a base class of
        // std::invalid_argument, or it would not be reached. The exception's text is shown to the
        // operator unchanged.
        failure = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        // A stopped run fails its wait as expected, so that is not logged as an error.
        if (self && run == _runs) Logging::logger().e(std::string("Server set-up failed: ") + e.what());
        failure = QStringLiteral("Collegamento al server interrotto durante la configurazione. Riprovare.");
    } catch (...) {
        failure = QStringLiteral("Collegamento al server interrotto durante la configurazione. Riprovare.");
    }
    if (!self || run != _runs) co_return;  // a stopped set-up has nothing more to say
    // An exception during the wait skips the lines that end it, so the flag and the stop button
    // are put back here.
    _waitingForServer = false;
    _stop->hide();
    if (fatal) {
        co_await _fatal(*fatal);
    } else if (failure) {
        co_await _failed(*failure);
    }
}

// A failed synchronisation is logged and gives false; it does not throw, so it cannot turn the
// whole set-up into a failure.
QCoro::Task<bool> ServerLoginScreen::_proceedWithSync(JRPCClient& link) {
    QPointer<ServerLoginScreen> self(this);
    _setStatus(QStringLiteral("Sincronizzo gli operatori dal cloud"));
    try {
        QCoro::Task<> sync = AppScope::current().get<Operators>().syncOperators(link);
        co_await sync;
    } catch (const std::exception& e) {
        // The set-up goes on with the operators it had.
        Logging::logger().w(std::string("Operators not synchronised: ") + e.what());
        co_return false;
    }
    // False when the screen was destroyed during the wait, even though the operators were
    // synchronised.
    co_return static_cast<bool>(self);
}

}  // namespace km
