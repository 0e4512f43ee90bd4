#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTest>

#include "kitchen_tile_fixture.h"
#include "link/jrpc_client.h"
#include "link/state/work_process.h"
#include "model/orders/order.h"
#include "monitor/app_scope.h"
#include "support/pos_server/loopback_pos_server.h"

namespace km::test {

// The kitchen tiles with the application's work process linked to the loopback point-of-sale
// server, which records every order the cooks' touches send.
class PosLinkTileTest : public KitchenTileTest {
  protected:
    void SetUp() override {
        KitchenTileTest::SetUp();
        AppScope::reset();
        ASSERT_TRUE(server.listen());
        WorkProcess& work = AppScope::current().get<WorkProcess>();
        work.resendAttempts = 2;
        work.resendPause = std::chrono::milliseconds(10);
        JRPCClient* link = work.setupJRPCClient("1");
        useLoopbackServer(*link, server.port());
        link->currentTerminal = [] { return LoginIdentity{"KM0001", false}; };
        auto init = link->init("127.0.0.1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return init.isReady(); }, 5000));
    }
    void TearDown() override {
        AppScope::reset();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        KitchenTileTest::TearDown();
    }

    // The orders sent since the last call. Submissions reach the server in the order of their
    // calls, so a marker order sent now arrives after every order a touch has sent before it.
    std::vector<Order> sentOrders() {
        Order marker = Order::create(std::nullopt);
        marker.id = "marker";
        auto sending = AppScope::current().get<WorkProcess>().addOrder(Terminal(), marker);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sending.isReady(); }, 5000));
        std::vector<Order> out;
        const auto requests = server.requests("addOrder");
        for (std::size_t i = _seen; i < requests.size(); ++i) {
            Order o = Order::fromJson(requests[i].params().at("order"));
            if (o.id != "marker") out.push_back(std::move(o));
        }
        _seen = requests.size();
        return out;
    }

    LoopbackPosServer server;

  private:
    std::size_t _seen = 0;
};

}  // namespace km::test
