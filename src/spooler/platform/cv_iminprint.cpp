/*
 * Turns each printer operation into a named request on one native channel. The public methods only
 * pack their arguments and return the task of the shared coroutine, which awaits the reply and
 * filters it.
 */
#include "cv_iminprint.h"

#include <QVariantMap>

#include "spooler/platform/native_channels.h"

namespace km {

namespace {

// Parameters are taken by value so that the coroutine owns them, since the calling method returns
// without awaiting. Operations without arguments send an invalid QVariant, not an empty map.
CvIminprint::Answer call(QString method, QVariant arguments = QVariant()) {
    QCoro::Task<QVariant> calling =
        NativeChannels::instance().invoke(Channels::iminPrint, std::move(method), std::move(arguments));
    const QVariant answer = co_await calling;
    // No conversion is made: a numeric reply of 1 gives none, not "1".
    if (answer.typeId() == QMetaType::QString) co_return answer.toString();
    co_return std::nullopt;
}

QVariantMap valueOf(QVariant value) {
    return {{QStringLiteral("value"), std::move(value)}};
}

}  // namespace

CvIminprint::Answer CvIminprint::initPrinter() {
    return call(QStringLiteral("initPrinter"));
}

CvIminprint::Answer CvIminprint::openCashBox() {
    return call(QStringLiteral("openCashBox"));
}

CvIminprint::Answer CvIminprint::lf() {
    return call(QStringLiteral("lf"));
}

CvIminprint::Answer CvIminprint::printImage(QString value, int alignment) {
    // Both arguments share one map, such as value "x" with alignment 1.
    QVariantMap arguments = valueOf(std::move(value));
    arguments.insert(QStringLiteral("alignment"), alignment);
    return call(QStringLiteral("printImage"), arguments);
}

CvIminprint::Answer CvIminprint::print(QString value) {
    return call(QStringLiteral("print"), valueOf(std::move(value)));
}

CvIminprint::Answer CvIminprint::paperCut(QString value) {
    return call(QStringLiteral("paperCut"), valueOf(std::move(value)));
}

CvIminprint::Answer CvIminprint::fontType(QString value) {
    return call(QStringLiteral("fontType"), valueOf(std::move(value)));
}

CvIminprint::Answer CvIminprint::fontSize(int value) {
    // The size travels as an integer, not as text.
    return call(QStringLiteral("fontSize"), valueOf(value));
}

CvIminprint::Answer CvIminprint::center(QString value) {
    return call(QStringLiteral("center"), valueOf(std::move(value)));
}

CvIminprint::Answer CvIminprint::bold(QString value) {
    return call(QStringLiteral("bold"), valueOf(std::move(value)));
}

}  // namespace km
