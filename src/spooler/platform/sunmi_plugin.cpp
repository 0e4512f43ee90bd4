/*
 * Sends printer commands over the Sunmi channel and reduces each answer to an optional text.
 */
#include "sunmi_plugin.h"

#include <QVariantMap>

#include "spooler/platform/native_channels.h"

namespace km {

namespace {

SunmiPlugin::Answer call(QString method, QVariantMap arguments) {
    QCoro::Task<QVariant> calling =
        NativeChannels::instance().invoke(Channels::sunmi, std::move(method), std::move(arguments));
    const QVariant answer = co_await calling;
    // Only a string counts as failure: null, a number or a boolean gives none.
    if (answer.typeId() == QMetaType::QString) co_return answer.toString();
    co_return std::nullopt;
}

}  // namespace

SunmiPlugin::Answer SunmiPlugin::initPrinter() {
    return call(QStringLiteral("initPrinter"), {});
}

// The bytes 1B 40, for example, travel as the text "G0A=".
SunmiPlugin::Answer SunmiPlugin::rawPrint(QByteArray payload) {
    return call(QStringLiteral("rawPrint"),
                {{QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())}});
}

}  // namespace km
