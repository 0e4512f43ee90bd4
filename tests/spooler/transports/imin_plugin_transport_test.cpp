/*
 * Runs the iMin transport against a fake plugin and compares the calls it receives with the rows
 * of the job. The transport finds the plugin by channel name, so the fake stands on that channel
 * before a job is delivered. It calls initPrinter before it reads the payload and remembers a
 * success, which is why the table cases make a new transport each time. Rows then become a call,
 * are skipped, or end the job with a failure.
 */
#include "spooler/transports/imin_plugin_transport.h"

#include <gtest/gtest.h>

#include "spooler/platform/fake_channel.h"
#include "spooler/spooler_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"

using km::IMinPluginTransport;
using km::test::FakeChannel;
using km::test::resultOf;
using Lines = std::vector<std::string>;

namespace {

km::PrintJob jobOf(std::optional<std::string> payload) {
    return km::test::jobWith(std::move(payload), km::Printer({.name = "Cassa", .type = "iMin Onboard"}));
}

// The delivery is kept in a local while resultOf takes it to its end. Starting and waiting are
// separate steps, which DeliveriesTakeTurns uses to have two under way at once.
bool deliver(IMinPluginTransport& transport, std::optional<std::string> payload) {
    auto delivering = transport.deliver(jobOf(std::move(payload)));
    return resultOf(delivering);
}

class IMinPluginTest : public ::testing::Test {
  protected:
    km::test::LogCapture log;
    FakeChannel plugin{km::Channels::iminPrint};
    std::shared_ptr<IMinPluginTransport> transport = IMinPluginTransport::createIMinPluginTransport();
};

}  // namespace

TEST_F(IMinPluginTest, EachRowBecomesOnePluginCallInOrder) {
    struct Case {
        const char* rows;
        Lines calls;  // after "initPrinter -"
    };
    // A "-" after the method means a call without arguments, so a row with null args and one with
    // no args key look alike. Surplus arguments are dropped, as "?" is in the row that prints D.
    // The five image rows give four calls, one with alignment 0 for "left" and three with 1.
    const Case cases[] = {
        {R"([{"command":"print","args":["A"]},{"command":"lf","args":null},{"command":"print","args":["B"]}])",
         {R"(print {"value":"A"})", "lf -", R"(print {"value":"B"})"}},
        {R"([{"command":"bold","args":["1"]},{"command":"center","args":["Menu"]},{"command":"fontType","args":["2"]},
            {"command":"paperCut","args":["0"]},{"command":"openCashBox"}])",
         {R"(bold {"value":"1"})", R"(center {"value":"Menu"})", R"(fontType {"value":"2"})",
          R"(paperCut {"value":"0"})", "openCashBox -"}},
        // The size travels as an integer; a size that is no integer skips its row alone.
        {R"([{"command":"fontSize","args":["2"]},{"command":"fontSize","args":["x"]},
            {"command":"fontSize","args":["-1"]},{"command":"fontSize","args":["2.5"]},{"command":"print","args":["C"]}])",
         {R"(fontSize {"value":2})", R"(fontSize {"value":-1})", R"(print {"value":"C"})"}},
        {R"([{"command":"printImage","args":["img","left"]},{"command":"printImage","args":["img","center"]},
            {"command":"printImage","args":["img",null]},{"command":"printImage","args":["img","right"]},
            {"command":"printImage","args":["img"]}])",
         {R"(printImage {"alignment":0,"value":"img"})", R"(printImage {"alignment":1,"value":"img"})",
          R"(printImage {"alignment":1,"value":"img"})", R"(printImage {"alignment":1,"value":"img"})"}},
        // Unknown commands and arguments that do not fit are skipped.
        {R"([{"command":"beep","args":["1"]},{"command":"print"},{"command":"print","args":null},
            {"command":"print","args":[]},{"command":"print","args":[3]},{"args":["x"]},{"command":"print","args":["D","?"]}])",
         {R"(print {"value":"D"})"}},
        {"[]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        FakeChannel fresh{km::Channels::iminPrint};
        const auto t = IMinPluginTransport::createIMinPluginTransport();
        EXPECT_TRUE(deliver(*t, std::string(R"({"rows":)") + c.rows + R"(,"other":1})"));
        Lines expected{"initPrinter -"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(fresh.log(), expected);
    }
}

TEST_F(IMinPluginTest, APayloadThatDoesNotReadOrABadRowFailsTheDelivery) {
    struct Case {
        std::optional<std::string> payload;
        Lines calls;
    };
    // initPrinter heads each list because a payload is read after set-up. The third payload is an
    // ordinary literal, not a raw one, so that \xff becomes a single byte that is not valid UTF-8.
    const Case cases[] = {
        {std::nullopt, {"initPrinter"}},
        {"not json", {"initPrinter"}},
        {"{\"rows\":[{\"command\":\"print\",\"args\":[\"\xff\"]}]}", {"initPrinter"}},
        {R"({"rows":"print"})", {"initPrinter"}},
        {R"({"righe":[]})", {"initPrinter"}},
        {R"([])", {"initPrinter"}},
        // The rows before a row that is not an object are printed.
        {R"({"rows":[{"command":"print","args":["A"]},"print",{"command":"print","args":["B"]}]})",
         {"initPrinter", "print"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.value_or("no payload"));
        FakeChannel fresh{km::Channels::iminPrint};
        const auto t = IMinPluginTransport::createIMinPluginTransport();
        EXPECT_FALSE(deliver(*t, c.payload));
        EXPECT_EQ(fresh.methods(), c.calls);
    }
    EXPECT_TRUE(log.contains("Stampante iMin: il lavoro "));
    EXPECT_TRUE(log.contains("non è un testo JSON valido"));
    EXPECT_TRUE(log.contains("non ha la lista \"rows\""));
    // Rows are counted from 0: the bare "print" string is the second row and is logged as row 1.
    EXPECT_TRUE(log.contains("Stampante iMin: la riga 1 del lavoro "));
}

TEST_F(IMinPluginTest, ThePluginIsSetUpOnceUntilSettingUpFails) {
    const std::string payload = R"({"rows":[{"command":"print","args":["A"]}]})";
    bool setUpFails = true;
    // setUpFails is captured by reference, so flipping it below changes the plugin's answer
    // without a new handler.
    plugin.respond = [&](const FakeChannel::Call& call) {
        if (call.method == "initPrinter" && setUpFails) return FakeChannel::failure("stampante non pronta");
        return FakeChannel::answer(QStringLiteral("ok"));
    };
    // A failed set-up fails the job without printing, and the next job sets up again.
    EXPECT_FALSE(deliver(*transport, payload));
    EXPECT_FALSE(transport->initialized);
    EXPECT_FALSE(deliver(*transport, payload));
    EXPECT_EQ(plugin.methods(), Lines({"initPrinter", "initPrinter"}));
    EXPECT_EQ(log.count("Impossibile inizializzare la stampante iMin: stampante non pronta"), 2);

    setUpFails = false;
    EXPECT_TRUE(deliver(*transport, payload));
    EXPECT_TRUE(deliver(*transport, payload));
    EXPECT_TRUE(transport->initialized);
    // The first two calls are the failed set-ups; the third job adds initPrinter and print, the
    // fourth print alone.
    EXPECT_EQ(plugin.methods(), Lines({"initPrinter", "initPrinter", "initPrinter", "print", "print"}));
}

TEST_F(IMinPluginTest, APluginErrorFailsTheDeliveryAndStopsIt) {
    plugin.respond = [](const FakeChannel::Call& call) {
        const bool jam =
            call.method == "print" && call.arguments.toMap().value("value") == QStringLiteral("B");
        return jam ? FakeChannel::failure("carta inceppata") : FakeChannel::answer();
    };
    const std::string payload =
        R"({"rows":[{"command":"print","args":["A"]},{"command":"print","args":["B"]},{"command":"lf"}]})";
    EXPECT_FALSE(deliver(*transport, payload));
    // The second print is the one that failed. The lf after it is not called, whereas a row that
    // is merely skipped lets the next ones through.
    EXPECT_EQ(plugin.methods(), Lines({"initPrinter", "print", "print"}));
    EXPECT_TRUE(log.contains("Errore della stampante iMin alla riga 1 del lavoro "));
    EXPECT_TRUE(log.contains(": carta inceppata"));

    // Set up stays done: the job sent again goes straight to its rows.
    plugin.respond = nullptr;
    EXPECT_TRUE(deliver(*transport, payload));
    // The resent job starts from its first row, so A is printed again: two prints from the first
    // attempt, then print, print and lf.
    EXPECT_EQ(plugin.methods(), Lines({"initPrinter", "print", "print", "print", "print", "lf"}));
}

TEST_F(IMinPluginTest, AMissingPluginFailsClearly) {
    // Takes the fake off its channel although the fixture still holds it. The rows are empty so
    // that the set-up is the one thing that can fail.
    km::NativeChannels::resetForTests();
    EXPECT_FALSE(deliver(*transport, R"({"rows":[]})"));
    EXPECT_FALSE(transport->initialized);
    EXPECT_TRUE(
        log.contains("Impossibile inizializzare la stampante iMin: Nessuna implementazione del metodo "
                     "\"initPrinter\" sul canale \"cv_iminprint\": il plug-in non è installato"));
}

TEST_F(IMinPluginTest, DeliveriesTakeTurns) {
    plugin.yields = true;
    // Both deliveries are started before either is waited for; run one after the other they could
    // not mix, and the test would show nothing.
    auto first =
        transport->deliver(jobOf(R"({"rows":[{"command":"print","args":["A1"]},{"command":"lf"}]})"));
    auto second =
        transport->deliver(jobOf(R"({"rows":[{"command":"print","args":["B1"]},{"command":"lf"}]})"));
    EXPECT_TRUE(resultOf(first));
    EXPECT_TRUE(resultOf(second));
    // Deliveries that mixed could give A1, B1, lf, lf. The single initPrinter shows that the
    // second job relies on the set-up of the first.
    EXPECT_EQ(plugin.log(),
              Lines({"initPrinter -", R"(print {"value":"A1"})", "lf -", R"(print {"value":"B1"})", "lf -"}));
}
