#pragma once

#include <QObject>

class QSocketNotifier;

namespace km {

// Turns SIGTERM and SIGINT into a quit of the application's event loop, the road that closing the
// window takes: the code after the loop runs and the logger writes its pending lines at exit. The
// handler only writes the signal's number to a pipe that the loop reads, and puts the default
// action back, so a second signal ends a process whose stop hangs. A signal that the process was
// started ignoring (SIGINT of a program that a script starts in the background) stays ignored. One
// object at a time; it restores the earlier handlers when it goes.
class QuitOnSignals : public QObject {
    Q_OBJECT
  public:
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // Whether the handlers are in place (false when the pipe could not be made, logged).
    bool installed() const { return _notifier != nullptr; }

  signals:
    // The loop has been told to quit because of the signal.
    void received(int signalNumber);

  private:
    void _onReadable();

    int _readEnd = -1;
    QSocketNotifier* _notifier = nullptr;
};

}  // namespace km
