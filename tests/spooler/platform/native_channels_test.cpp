#include <gtest/gtest.h>

#include <QVariantMap>

#include "spooler/platform/native_channels.h"
#include "support/printers/event_loop.h"

using km::MissingPluginError;
using km::NativeChannels;
namespace Channels = km::Channels;

TEST(NativeChannels, OnADesktopEveryCallFailsAsAMissingPlugin) {
    NativeChannels::resetForTests();
    for (const char* channel : {Channels::iminPrint, Channels::axonTotemPrinter, Channels::sunmi}) {
        SCOPED_TRACE(channel);
        EXPECT_FALSE(NativeChannels::instance().hasHandler(channel));
        auto call = NativeChannels::instance().invoke(channel, QStringLiteral("initPrinter"));
        EXPECT_EQ(km::test::messageOf<MissingPluginError>(km::test::failureOf(call)),
                  std::string("Nessuna implementazione del metodo \"initPrinter\" sul canale \"") + channel +
                      "\": il plug-in non è installato su questo dispositivo");
    }
}

TEST(NativeChannels, ARegisteredHandlerTakesTheCallsOfItsChannel) {
    NativeChannels channels;
    std::vector<std::pair<QString, QVariant>> calls;
    channels.setHandler(Channels::axonTotemPrinter,
                        [&calls](const QString& method, const QVariant& arguments) -> QCoro::Task<QVariant> {
                            calls.emplace_back(method, arguments);
                            if (method == QStringLiteral("getPrinterStatus")) co_return QByteArray("\x12");
                            if (method == QStringLiteral("fail"))
                                throw km::ChannelCallError("E1", "carta esaurita");
                            co_return true;
                        });
    const QVariantMap print{{"port", "COM3"}, {"data", QByteArray("\x1b@ciao", 6)}};
    auto printing = channels.invoke(Channels::axonTotemPrinter, QStringLiteral("printData"), print);
    EXPECT_EQ(km::test::resultOf(printing), QVariant(true));
    auto status = channels.invoke(Channels::axonTotemPrinter, QStringLiteral("getPrinterStatus"),
                                  QVariantMap{{"port", "COM3"}, {"command", QByteArray("\x10\x04\x01")}});
    EXPECT_EQ(km::test::resultOf(status).toByteArray(), QByteArray("\x12"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, QStringLiteral("printData"));
    EXPECT_EQ(calls[0].second.toMap().value("data").toByteArray(), QByteArray("\x1b@ciao", 6));

    auto failing = channels.invoke(Channels::axonTotemPrinter, QStringLiteral("fail"));
    EXPECT_EQ(km::test::messageOf<km::ChannelCallError>(km::test::failureOf(failing)), "carta esaurita");
    // Other channels are still missing, and removing the handler makes this one missing again.
    auto other = channels.invoke(Channels::sunmi, QStringLiteral("rawPrint"));
    EXPECT_NE(km::test::messageOf<MissingPluginError>(km::test::failureOf(other)), "no error");
    channels.setHandler(Channels::axonTotemPrinter, nullptr);
    auto removed = channels.invoke(Channels::axonTotemPrinter, QStringLiteral("printData"), print);
    EXPECT_NE(km::test::messageOf<MissingPluginError>(km::test::failureOf(removed)), "no error");
}
