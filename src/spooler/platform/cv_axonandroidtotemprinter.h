#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace km {

// The plug-in of the receipt printer of Axon totems, on the channel "cv_axonandroidtotemprinter".
// Another implementation takes its place by registering a handler for the channel. A failure of
// the plug-in (a missing one included) comes back as the call's error.
class CvAxonandroidtotemprinter {
  public:
    // The plug-in's answer: true when printed; none when it gave no boolean.
    static QCoro::Task<std::optional<bool>> printData(QByteArray data, QString port);
    // The printer's answer to the status command; none when it gave no bytes.
    static QCoro::Task<std::optional<QByteArray>> getPrinterStatus(QByteArray command, QString port);
};

}  // namespace km
