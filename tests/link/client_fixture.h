#pragma once

// The fixture of the tests that run a link client against the loopback point-of-sale server.

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

#include "foundation/memory_storage.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "link_test_support.h"
#include "support/pos_server/loopback_pos_server.h"

namespace km::test {

// Shortens the reconnect waits; the greeting keeps a wait that a loaded machine meets, so that a
// slow answer is never taken for a server that does not greet.
inline void shortenTimings(km::CustomJRPCPeer& peer) {
    peer.helloTimeoutMs = 5000;
    peer.reconnectBaseDelayMs = 5;
    peer.reconnectStepMs = 2;
    peer.reconnectMaxDelayMs = 20;
}

class ClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        client = std::make_unique<JRPCClient>(workArea);
        client->serverPort = server.port();
        client->discoveryPort = freeUdpPort();
        client->peerSetup = shortenTimings;
    }
    void TearDown() override {
        client.reset();
        MemoryStorage::resetForTests();
        drainEvents();
    }

    // Logs in with the given address and waits for the first "login".
    void linkTo(const char* address = "127.0.0.1") {
        auto init = client->init(address);
        taskResult(init);
    }

    boost::json::value replyTo(std::int64_t id) {
        EXPECT_TRUE(waitFor([&] { return server.reply(id).has_value(); })) << "no reply to " << id;
        auto frame = server.reply(id);
        return frame ? frame->json : boost::json::value();
    }
    boost::json::value notify(const std::string& command, boost::json::value payload) {
        return replyTo(server.sendNotify(LoopbackPosServer::envelope(command, std::move(payload))));
    }

    std::int64_t workArea = 1;
    LoopbackPosServer server;
    std::unique_ptr<JRPCClient> client;
};

}  // namespace km::test
