#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace km {

// The plug-in of the printer built into Sunmi devices, on the channel "sunmi_plugin". Each answer
// is none on success and the plug-in's text on failure; a call that cannot be made at all (a
// missing plug-in included) fails with its error.
class SunmiPlugin {
  public:
    using Answer = QCoro::Task<std::optional<QString>>;

    static Answer initPrinter();
    // The bytes travel in standard Base64.
    static Answer rawPrint(QByteArray payload);
};

}  // namespace km
