// Numbers beyond 64 bits as the server may send them, through the copies that notifications and
// replies make of their payloads before a record reads them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "client_fixture.h"
#include "foundation/json.h"
#include "model/orders/kitchen_order.h"
#include "model/orders/order_fixtures.h"
#include "support/log_capture.h"

namespace json = km::json;
using km::JRPCClient;
using km::test::LogCapture;
using km::test::PosAnswer;
using km::test::taskResult;
using km::test::waitFor;

namespace {

constexpr const char* kBig = "123456789012345678901234567";

// The text of a value with every text "BIG" written as the integer kBig, as a server may write it.
std::string withBigInteger(const boost::json::value& v) {
    std::string text = json::serialize(v);
    const std::string mark = "\"BIG\"";
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.replace(at, mark.size(), kBig);
    return text;
}

// A kitchen order with the big integer as a row's unit price (money) or in the order's free data.
boost::json::value kitchenOrder(const char* id, bool asMoney) {
    boost::json::value order = json::parse(km::test::orderFixture(km::test::rowFixture()));
    if (asMoney) {
        order.at("child").at(0).as_object()["unitPrice"] = "BIG";
    } else {
        order.as_object()["globals"] = boost::json::object{{"ctx", boost::json::object{{"n", "BIG"}}}};
    }
    return boost::json::object{{"id", id}, {"createdAt", "2024-03-05T19:05:00.000Z"}, {"order", order}};
}

class WireNumbersTest : public km::test::ClientTest {};

}  // namespace

TEST_F(WireNumbersTest, ABigIntegerFromTheServerIsRefusedAsMoneyAndKeptAsADoubleElsewhere) {
    LogCapture log;
    linkTo();
    std::vector<km::KitchenOrder> pushed;
    QObject::connect(client.get(), &JRPCClient::kitchenOrderStream,
                     [&](const km::KitchenOrder& k) { pushed.push_back(k); });
    server.answer("getKitchenOrders", PosAnswer::silent());
    const std::string refusal = "order.child[0].unitPrice: expected number within 64-bit integer range";
    struct Case {
        bool asMoney;
        bool notified;  // pushed with "notify", else the reply to "getKitchenOrders"
    };
    const Case cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    std::int64_t nextId = 77000;
    for (const auto& c : cases) {
        const std::string label =
            std::string(c.asMoney ? "money" : "free data") + (c.notified ? " notified" : " replied");
        const boost::json::value k = kitchenOrder("k1", c.asMoney);
        std::vector<km::KitchenOrder> received;
        const std::string dropped = "Invalid JRPC message notified from server: " + refusal;
        const std::string leftOut = "Record left out of the reply to \"getKitchenOrders\": [0]." + refusal;
        const int droppedBefore = log.count(dropped);
        const int leftOutBefore = log.count(leftOut);
        if (c.notified) {
            pushed.clear();
            const std::int64_t id = ++nextId;
            server.sendText(withBigInteger(boost::json::object{
                {"jsonrpc", "2.0"},
                {"method", "notify"},
                {"params", boost::json::object{{"msg", km::test::LoopbackPosServer::envelope(
                                                           "kitchenOrderReceived", k)}}},
                {"id", id}}));
            EXPECT_EQ(replyTo(id).at("result"), nullptr) << label;
            received = pushed;
            EXPECT_EQ(log.count(dropped) - droppedBefore, c.asMoney ? 1 : 0) << label;
        } else {
            const std::size_t asked = server.requests("getKitchenOrders").size();
            auto loading = client->getKitchenOrders("Cucina");
            ASSERT_TRUE(waitFor([&] { return server.requests("getKitchenOrders").size() > asked; }));
            const boost::json::value id = server.requests("getKitchenOrders").back().json.at("id");
            server.sendText(withBigInteger(
                boost::json::object{{"jsonrpc", "2.0"}, {"result", boost::json::array{k}}, {"id", id}}));
            received = taskResult(loading);
            EXPECT_EQ(log.count(leftOut) - leftOutBefore, c.asMoney ? 1 : 0) << label;
        }
        // Never rounded in silence: refused as money, the nearest double as free data.
        ASSERT_EQ(received.size(), c.asMoney ? 0u : 1u) << label;
        if (!c.asMoney) {
            EXPECT_EQ(json::serialize(received[0].order->globals.ctx), R"({"n":1.2345678901234568e+26})")
                << label;
        }
    }
}
