#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "model/shop/terminal.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace km {

class JRPCClient;
class PressAndHold;

// The first screen: the work area, the version and the terminal serial, and the button
// "COLLEGA" that runs the server set-up: the serial of this run, the link for the work area, the
// wait for the server, the configuration, this terminal (registered when the configuration lacks
// it), the operators and the log file. Once it has succeeded, setupSucceeded is emitted for the
// route "login". A missing configuration or a refused registration ends the process with code 2
// after its alert; any other failure shows an alert and the screen waits for "COLLEGA" again, as
// it does when the operator stops the wait for the server. Preferences that cannot be stored are
// logged and their values serve this run.
class ServerLoginScreen : public QWidget {
    Q_OBJECT
  public:
    ServerLoginScreen(std::optional<QString> workArea, QString title = QStringLiteral("Kitchen Monitor"),
                      TerminalType terminalType = TerminalType::KitchenMonitor, QWidget* parent = nullptr);
    ~ServerLoginScreen() override;

    // Where the screen reaches the rest of the application; tests put their own in place.
    // Runs on the link of the shared work process right after it is made, before it looks for
    // the server (tests point it at their own server).
    std::function<void(JRPCClient&)> linkSetup;
    // The device's serial, none when the device gives none.
    std::function<std::optional<std::string>()> deviceSerial;
    // Ends the process with the code.
    std::function<void(int code)> exitProcess;
    // The hold that makes a press long.
    int longPressMs = 500;

    bool busy() const { return _busy; }
    const QString& area() const { return _area; }
    const std::optional<QString>& shownSerial() const { return _shownSerial; }
    const std::optional<QString>& statusText() const { return _statusText; }
    JRPCClient* link() const;

    // Reads the start values and shows them (again).
    QCoro::Task<> readStartValues();
    // The set-up with a numeric server address or none (the link finds the server).
    QCoro::Task<> _jrpcSetup(std::optional<std::string> serverAddress);

  signals:
    void setupSucceeded();
    // The status text of the overlay changed.
    void statusChanged(const QString& status);
    // The set-up ended without success and the screen is idle again.
    void setupFailed();

  private:
    void _onConnect();
    void _stopWaiting();
    QCoro::Task<> _onConnectHeld();
    QCoro::Task<> _onSerialHeld();
    void _showStartValues(std::optional<std::string> device, std::optional<std::string> forced);
    void _setBusy(bool busy);
    void _setStatus(const QString& text);
    QCoro::Task<> _fatal(QString message);
    QCoro::Task<> _failed(QString message);
    QCoro::Task<bool> _proceedWithSync(JRPCClient& link);
    // The forced serial and the server address of this run: the stored ones, unless the store
    // could not keep a later change.
    std::optional<std::string> _forcedSerial() const;
    std::optional<std::string> _serverAddress() const;
    // Stores the forced serial, or removes it for none.
    void _keepForcedSerial(const std::optional<std::string>& serial);

    QString _title;
    TerminalType _terminalType;
    bool _busy = false;
    QString _area;
    std::optional<QString> _shownSerial;
    std::optional<std::string> _setupSerial;
    std::optional<QString> _statusText;
    QPointer<JRPCClient> _link;
    // Set-ups started or stopped so far: a set-up that finds a higher count has been stopped.
    int _runs = 0;
    bool _waitingForServer = false;
    // What the store could not keep, for this run (an empty serial: removed).
    std::optional<std::string> _unsavedForcedSerial;
    std::optional<std::string> _unsavedServerAddress;

    QLineEdit* _areaField;
    QLabel* _versionLabel;
    QLabel* _serialLabel;
    QPushButton* _connect;
    QWidget* _overlay;
    QLabel* _overlayText;
    QPushButton* _stop;
    PressAndHold* _connectPress;
    PressAndHold* _serialPress;
};

}  // namespace km
