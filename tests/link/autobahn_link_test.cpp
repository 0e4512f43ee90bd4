// The link against Autobahn|Python (tests/support/autobahn_server.py), a server that sends every
// message in fragments of 4,096 bytes, cut inside UTF-8 characters.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include "foundation/json.h"
#include "link/json_rpc_connection.h"
#include "link/web_socket_channel.h"
#include "link_test_support.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// What the server printed so far, line by line.
struct ServerOutput {
    // Not owned: the process must outlive this struct.
    QProcess* process;
    QByteArray text;
    // Reads what has arrived since the last call into `text`, then compares whole lines, so a line
    // still arriving does not count as its longer form.
    bool has(const QByteArray& line) {
        text += process->readAllStandardOutput();
        return text.split('\n').contains(line);
    }
    // Gives the rest of each matching line in the order printed: "port 9000" yields "9000". It
    // searches all of `text`, so lines already read in by has() are still found.
    std::vector<QByteArray> starting(const QByteArray& prefix) {
        text += process->readAllStandardOutput();
        std::vector<QByteArray> out;
        for (const QByteArray& line : text.split('\n'))
            if (line.startsWith(prefix)) out.push_back(line.mid(prefix.size()));
        return out;
    }
};

// Wraps a ready value in the task that a registered method must return. The value is taken by
// copy, so it lives in the coroutine itself.
QCoro::Task<boost::json::value> answerAutobahn(boost::json::value v) {
    co_return v;
}

}  // namespace

TEST(AutobahnServer, TheLinkReadsItsFragmentedMessagesAndAnswersItsPings) {
    if (!QFileInfo(kPython).isExecutable()) GTEST_SKIP() << kPython << " is missing (Debian's python3)";
    // A missing module makes the import end with a nonzero code, which skips the test instead of
    // failing it.
    if (QProcess::execute(kPython, {"-c", "import autobahn.asyncio.websocket"}) != 0)
        GTEST_SKIP() << "Autobahn|Python is missing (Debian's python3-autobahn)";
    QProcess process;
    process.start(kPython, {QStringLiteral(KM_AUTOBAHN_SERVER)});
    ASSERT_TRUE(process.waitForStarted(5000));
    ServerOutput out{&process, {}};
    std::vector<QByteArray> ports;
    // The server prints its port once it runs, so nothing can connect before that line; the lambda
    // keeps the ports it found for the address below.
    ASSERT_TRUE(km::test::waitFor([&] { return !(ports = out.starting("port ")).empty(); }, 15000))
        << process.readAllStandardError().toStdString();

    auto* channel = new km::WebSocketChannel();
    channel->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(QString::fromLatin1(ports[0]))));
    km::JsonRpcConnection connection(channel);
    std::vector<std::string> menus;
    // Both methods are registered before listen(), so that a request arriving early finds its
    // handler.
    connection.registerMethod("menu", [&](km::JsonRpcParameters p) {
        menus.emplace_back(p.at("testo").as_string());
        return answerAutobahn(nullptr);
    });
    connection.registerMethod("ping", [](km::JsonRpcParameters) { return answerAutobahn("pong"); });
    connection.listen();

    std::string menu;
    // One round is 45 bytes with characters of two, three and four bytes; 700 rounds make 31,500
    // bytes, which need eight fragments of at most 4,096.
    for (int i = 0; i < 700; ++i) menu += "Caffè, Tiramisù, € 3,50, Spaghetti 🍝; ";
    // 9,000 bytes are exactly 200 rounds, so the text ends between characters; 9,005 would split
    // an "è" and send invalid UTF-8.
    const std::string order = "Due caffè e un tiramisù, € 7 " + menu.substr(0, 9000);
    auto echoed = connection.sendRequest("echo", boost::json::object{{"ordine", order}});
    EXPECT_EQ(km::json::serialize(km::test::taskResult(echoed, 10000)),
              km::json::serialize(boost::json::object{{"ordine", order}}));
    ASSERT_TRUE(km::test::waitFor([&] { return menus.size() == 1; }, 10000));
    EXPECT_EQ(menus[0], menu);
    EXPECT_TRUE(km::test::waitFor([&] { return out.has("pong è vivo?"); }, 10000)) << out.text.toStdString();
    // The answer of the "ping" method above, compared as a whole line, so the order of the keys
    // counts too.
    EXPECT_TRUE(km::test::waitFor(
        [&] { return out.has(R"(reply {"jsonrpc":"2.0","result":"pong","id":1})"); }, 10000))
        << out.text.toStdString();
    // The long messages were cut inside characters, which is what this test is about.
    int cuts = 0;
    for (const QByteArray& n : out.starting("cuts ")) cuts += n.toInt();
    EXPECT_GT(cuts, 0) << out.text.toStdString();

    auto closing = connection.close();
    km::test::taskResult(closing);
    EXPECT_FALSE(channel->failed());
    EXPECT_EQ(channel->closeCode(), 1000);
    // Ends the server's standard input; a server still running after five seconds is killed.
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) process.kill();
}
