#pragma once

// Fixtures that the screen tests share: a fresh current terminal and configuration, and a link
// pointed at the loopback point-of-sale server.

#include <gtest/gtest.h>

#include <optional>

#include <QTemporaryDir>

#include "foundation/shared_preferences_helper.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "model/catalogue/item.h"
#include "model/catalogue/item_description.h"
#include "model/config/configuration.h"
#include "model/shop/terminal.h"

namespace km::test {

// The current terminal and the configuration are fresh in every case, with the preferences in a
// temporary folder.
class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        Terminal::resetForTests();
        Configuration::resetForTests();
    }
    void TearDown() override {
        Terminal::resetForTests();
        Configuration::resetForTests();
        SharedPreferencesHelper::resetForTests();
    }
    QTemporaryDir dir;
};

// Makes the current terminal a kitchen monitor of the printer "Cucina" in `mode`, with the
// stopwatch on.
inline void useKitchenMonitor(KitchenWorkFlow mode) {
    Terminal t;
    t.kitchenMonitor.emplace();
    t.kitchenMonitor->virtualPrinterName = "Cucina";
    t.kitchenMonitor->workFlow = mode;
    t.kitchenMonitor->startStopEnabled = true;
    Terminal::setMe(std::move(t));
}

// Points the link at the loopback server on this machine, without discovery, and shortens its
// reconnect waits; the greeting keeps a wait that a loaded machine meets.
inline void useLoopbackServer(JRPCClient& link, quint16 port) {
    link.serverPort = port;
    link.discoveryPort = 0;
    link.peerSetup = [](CustomJRPCPeer& peer) {
        peer.helloTimeoutMs = 5000;
        peer.reconnectBaseDelayMs = 5;
        peer.reconnectStepMs = 2;
        peer.reconnectMaxDelayMs = 20;
    };
}

// A name for the item in every context the screens read.
inline void describe(Item& item, const std::string& text) {
    const ItemDescription description{.main = true, .contenuto = text, .lingua = "IT"};
    for (ItemDescriptionContext context :
         {ItemDescriptionContext::Legacy, ItemDescriptionContext::Order, ItemDescriptionContext::Menu})
        item.descriptions[context].set("IT", description);
}

}  // namespace km::test
