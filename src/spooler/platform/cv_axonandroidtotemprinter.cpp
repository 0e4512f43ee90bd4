/*
 * Forwards each call to the native channel as a method name with a map of named arguments,
 * suspends until the reply arrives, and narrows that loosely typed reply to the one type the
 * caller expects.
 */
#include "cv_axonandroidtotemprinter.h"

#include <QVariantMap>

#include "spooler/platform/native_channels.h"

namespace km {

QCoro::Task<std::optional<bool>> CvAxonandroidtotemprinter::printData(QByteArray data, QString port) {
    QCoro::Task<QVariant> calling = NativeChannels::instance().invoke(
        Channels::axonTotemPrinter, QStringLiteral("printData"),
        QVariantMap{{QStringLiteral("port"), port}, {QStringLiteral("data"), data}});
    const QVariant answer = co_await calling;
    // The type is tested first because toBool() turns an invalid QVariant into false, which would
    // pass for a real answer.
    if (answer.typeId() == QMetaType::Bool) co_return answer.toBool();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> CvAxonandroidtotemprinter::getPrinterStatus(QByteArray command,
                                                                                   QString port) {
    QCoro::Task<QVariant> calling = NativeChannels::instance().invoke(
        Channels::axonTotemPrinter, QStringLiteral("getPrinterStatus"),
        QVariantMap{{QStringLiteral("port"), port}, {QStringLiteral("command"), command}});
    const QVariant answer = co_await calling;
    // An empty byte array still counts as an answer; a text reply gives none, though toByteArray()
    // could convert it.
    if (answer.typeId() == QMetaType::QByteArray) co_return answer.toByteArray();
    co_return std::nullopt;
}

}  // namespace km
