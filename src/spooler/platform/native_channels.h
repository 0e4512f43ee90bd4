#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <QVariant>

#include <qcoro/qcorotask.h>

namespace km {

// The names of the channels to the native code of on-device printers.
namespace Channels {
inline constexpr char iminPrint[] = "cv_iminprint";
inline constexpr char axonTotemPrinter[] = "cv_axonandroidtotemprinter";
inline constexpr char sunmi[] = "sunmi_plugin";
}  // namespace Channels

// A call on a channel that has no native side here: the plug-in is missing.
class MissingPluginError : public std::runtime_error {
  public:
    MissingPluginError(const std::string& channel, const std::string& method);
    const std::string& channel() const { return _channel; }
    const std::string& method() const { return _method; }

  private:
    std::string _channel;
    std::string _method;
};

// A failure that the native side reports, with its code and message.
class ChannelCallError : public std::runtime_error {
  public:
    ChannelCallError(std::string code, const std::string& message);
    const std::string& code() const { return _code; }

  private:
    std::string _code;
};

// Named channels to native code: a handler per channel name takes each method call with its
// arguments (null, booleans, numbers, texts, byte arrays, lists and maps) and gives the answer.
// On a desktop no handler is registered and every call fails with MissingPluginError.
class NativeChannels {
  public:
    using Handler = std::function<QCoro::Task<QVariant>(const QString& method, const QVariant& arguments)>;

    // Replaces the channel's handler; an empty handler removes it.
    void setHandler(const std::string& channel, Handler handler);
    bool hasHandler(const std::string& channel) const;

    // The handler's answer; its own errors pass unchanged. Throws MissingPluginError when the
    // channel has no handler.
    QCoro::Task<QVariant> invoke(std::string channel, QString method, QVariant arguments = QVariant()) const;

    // The channels of the process.
    static NativeChannels& instance();
    static void resetForTests();

  private:
    std::map<std::string, std::shared_ptr<Handler>> _handlers;
};

}  // namespace km
