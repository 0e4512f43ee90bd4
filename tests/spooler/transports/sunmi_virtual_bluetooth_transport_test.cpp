/*
 * Checks the SunMi on-device printer transport against a fake plug-in channel that records each
 * call and answers as scripted. A delivery first has the plug-in set up with "initPrinter", once
 * per transport if that succeeds, then sends the payload as base64 text in "rawPrint" calls. An
 * answer with a text in it counts as an error, an empty answer as success. Failures come back as
 * false, and the tests look for the reason in the captured log.
 */
#include "spooler/transports/sunmi_virtual_bluetooth_transport.h"

#include <gtest/gtest.h>

#include "spooler/platform/fake_channel.h"
#include "spooler/spooler_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"

using km::SunMiVirtualBluetoothTransport;
using km::test::FakeChannel;
using km::test::resultOf;
using Lines = std::vector<std::string>;

namespace {

bool deliver(SunMiVirtualBluetoothTransport& transport, std::optional<std::string> payload) {
    auto delivering = transport.deliver(
        km::test::jobWith(std::move(payload), km::Printer({.name = "Cassa", .type = "SunMi Onboard"})));
    return resultOf(delivering);
}

// The bytes of each "rawPrint" call.
std::vector<QByteArray> printed(const FakeChannel& plugin) {
    std::vector<QByteArray> pieces;
    for (const FakeChannel::Call& call : plugin.calls) {
        if (call.method != "rawPrint") continue;
        const QString text = call.arguments.toMap().value("payload").toString();
        pieces.push_back(QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
    }
    return pieces;
}

// Bytes that tell their places apart.
std::string bytesOf(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

class SunmiTest : public ::testing::Test {
  protected:
    km::test::LogCapture log;
    FakeChannel plugin{km::Channels::sunmi};
    std::shared_ptr<SunMiVirtualBluetoothTransport> transport =
        SunMiVirtualBluetoothTransport::createSunMiVirtualBluetoothTransport();
};

}  // namespace

TEST_F(SunmiTest, TheBytesGoInPiecesOfAtMost131072) {
    struct Case {
        std::size_t size;
        std::vector<qsizetype> pieces;
    };
    // An empty payload still makes one call with an empty piece, unlike a job with no payload at
    // all, which fails. One byte over the limit makes a second piece of 1 byte, and 300000 is 2 *
    // 131072 + 37856.
    const Case cases[] = {
        {0, {0}},
        {5, {5}},
        {131071, {131071}},
        {131072, {131072}},
        {131073, {131072, 1}},
        {300000, {131072, 131072, 37856}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        FakeChannel fresh{km::Channels::sunmi};
        // The transport remembers that it is set up, so each case needs a new one for
        // "initPrinter" to come first again.
        const auto t = SunMiVirtualBluetoothTransport::createSunMiVirtualBluetoothTransport();
        const std::string bytes = bytesOf(c.size);
        EXPECT_TRUE(deliver(*t, bytes));
        ASSERT_FALSE(fresh.calls.empty());
        EXPECT_EQ(fresh.log().front(), "initPrinter {}");
        const std::vector<QByteArray> pieces = printed(fresh);
        // The one call that is not a piece is the set-up.
        EXPECT_EQ(pieces.size() + 1, fresh.calls.size());
        std::vector<qsizetype> sizes;
        QByteArray joined;
        for (const QByteArray& piece : pieces) {
            sizes.push_back(piece.size());
            joined += piece;
        }
        EXPECT_EQ(sizes, c.pieces);
        EXPECT_EQ(joined.toStdString(), bytes);
    }
}

TEST_F(SunmiTest, AnErrorTextStopsThePieces) {
    // The fake records a call before it asks for the answer, so the size already includes the
    // current call: 1 is the set-up, 2 the first piece, 3 the second.
    plugin.respond = [this](const FakeChannel::Call&) {
        // The second piece, after the set-up and the first.
        return plugin.calls.size() == 3 ? FakeChannel::answer(QStringLiteral("buffer pieno"))
                                        : FakeChannel::answer();
    };
    EXPECT_FALSE(deliver(*transport, bytesOf(300000)));
    // The payload would need three pieces, but the last 37856 bytes are not sent after the
    // refusal.
    EXPECT_EQ(plugin.methods(), Lines({"initPrinter", "rawPrint", "rawPrint"}));
    EXPECT_TRUE(log.contains("Error sending data to SunMi printer"));
}

TEST_F(SunmiTest, ThePrinterIsSetUpAgainUntilItSucceeds) {
    int setUps = 0;
    plugin.respond = [&](const FakeChannel::Call& call) {
        if (call.method != "initPrinter") return FakeChannel::answer();
        ++setUps;
        if (setUps == 1) return FakeChannel::answer(QStringLiteral("stampante non trovata"));
        // An error raised by the plug-in leaves it not set up as well.
        if (setUps == 2) return FakeChannel::failure("servizio di stampa non avviato");
        return FakeChannel::answer();
    };
    // The first two deliveries end at the set-up and their payloads are dropped, not kept for
    // later, so only "C" and "D" are printed. "D" finds the transport set up and makes no fourth
    // "initPrinter" call.
    EXPECT_FALSE(deliver(*transport, "A"));
    EXPECT_FALSE(transport->initialized);
    EXPECT_TRUE(log.contains("Error init SunMi printer"));
    EXPECT_FALSE(deliver(*transport, "B"));
    EXPECT_FALSE(transport->initialized);
    EXPECT_TRUE(log.contains("Error sending payload to SunMi: servizio di stampa non avviato"));
    EXPECT_TRUE(deliver(*transport, "C"));
    EXPECT_TRUE(deliver(*transport, "D"));
    EXPECT_EQ(plugin.methods(), Lines({"initPrinter", "initPrinter", "initPrinter", "rawPrint", "rawPrint"}));
    EXPECT_EQ(printed(plugin), std::vector<QByteArray>({"C", "D"}));
}

TEST_F(SunmiTest, FailuresAreResultsWithTheirReasonInTheLog) {
    // A job without payload.
    EXPECT_FALSE(deliver(*transport, std::nullopt));
    EXPECT_TRUE(log.contains("Error sending payload to SunMi: il lavoro "));
    EXPECT_TRUE(log.contains(" non ha contenuto da stampare"));

    // A plug-in that fails the printing.
    plugin.respond = [](const FakeChannel::Call& call) {
        return call.method == "rawPrint" ? FakeChannel::failure("Bluetooth spento") : FakeChannel::answer();
    };
    EXPECT_FALSE(deliver(*transport, "A"));
    EXPECT_TRUE(log.contains("Error sending payload to SunMi: Bluetooth spento"));

    // A device busy for longer than the limit.
    transport->lockTimeout = std::chrono::milliseconds(1);
    const auto busy = transport->lock().tryLock();
    ASSERT_TRUE(busy);
    const std::size_t before = plugin.calls.size();
    EXPECT_FALSE(deliver(*transport, "A"));
    // The lock comes before any call to the plug-in, so a delivery that times out leaves the count
    // as it was.
    EXPECT_EQ(plugin.calls.size(), before);
    EXPECT_TRUE(log.contains("Error sending payload to SunMi: la stampante è occupata da un'altra stampa"));
}

TEST_F(SunmiTest, AMissingPluginFailsClearly) {
    // Takes away the fake that the fixture registered, so the set-up, the first call of a
    // delivery, finds nobody on the channel.
    km::NativeChannels::resetForTests();
    EXPECT_FALSE(deliver(*transport, "A"));
    EXPECT_TRUE(
        log.contains("Error sending payload to SunMi: Nessuna implementazione del metodo \"initPrinter\" "
                     "sul canale \"sunmi_plugin\""));
}
