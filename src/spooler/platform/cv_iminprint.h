#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

namespace km {

// The plug-in of the printer built into iMin devices, on the channel "cv_iminprint": one operation
// per plug-in method, each with the method's own name. The answer is the plug-in's text, or none;
// a failure of the plug-in (a missing one included) comes back as the call's error.
class CvIminprint {
  public:
    using Answer = QCoro::Task<std::optional<QString>>;

    static Answer initPrinter();
    static Answer openCashBox();
    static Answer lf();
    // Alignment 0 is left, 1 centred.
    static Answer printImage(QString value, int alignment);
    static Answer print(QString value);
    static Answer paperCut(QString value);
    static Answer fontType(QString value);
    static Answer fontSize(int value);
    static Answer center(QString value);
    static Answer bold(QString value);
};

}  // namespace km
