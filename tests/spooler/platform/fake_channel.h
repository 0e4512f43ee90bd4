#pragma once

// A native side for one named channel in tests: it records every call and answers as scripted.

#include <functional>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QVariantMap>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "spooler/platform/native_channels.h"

namespace km::test {

class FakeChannel {
  public:
    struct Call {
        QString method;
        QVariant arguments;
    };
    // What the native side does with a call: answers (null for none) or fails with the message.
    struct Reply {
        QVariant answer;
        std::optional<std::string> failure;
    };
    static Reply answer(QVariant value = QVariant()) { return {std::move(value), std::nullopt}; }
    static Reply failure(std::string message) { return {QVariant(), std::move(message)}; }

    // Registers itself as the channel's native side in fresh channels of the process.
    explicit FakeChannel(std::string channel) : _channel(std::move(channel)) {
        NativeChannels::resetForTests();
        NativeChannels::instance().setHandler(_channel,
                                              [this](const QString& method, const QVariant& arguments) {
                                                  return _take(this, method, arguments);
                                              });
    }
    ~FakeChannel() { NativeChannels::resetForTests(); }
    FakeChannel(const FakeChannel&) = delete;
    FakeChannel& operator=(const FakeChannel&) = delete;

    // Gives the reply of each call; it sees the call already recorded. Answers none by default.
    std::function<Reply(const Call&)> respond;
    // Lets the event loop run before each reply, as a device's plug-in does.
    bool yields = false;
    std::vector<Call> calls;

    // Each call as "method arguments", the arguments as compact JSON ("-" for none).
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        for (const Call& c : calls) {
            std::string line = c.method.toStdString() + " ";
            if (c.arguments.isNull())
                line += "-";
            else
                line += QJsonDocument::fromVariant(c.arguments).toJson(QJsonDocument::Compact).toStdString();
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> names;
        for (const Call& c : calls) names.push_back(c.method.toStdString());
        return names;
    }

  private:
    static QCoro::Task<QVariant> _take(FakeChannel* self, QString method, QVariant arguments) {
        self->calls.push_back({std::move(method), std::move(arguments)});
        const Reply reply = self->respond ? self->respond(self->calls.back()) : answer();
        if (self->yields) {
            QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await pause;
        }
        if (reply.failure) throw ChannelCallError("E", *reply.failure);
        co_return reply.answer;
    }

    std::string _channel;
};

}  // namespace km::test
