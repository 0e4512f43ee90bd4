/*
 * Routes a method call to the handler registered under its channel name and passes back the
 * answer. Handlers sit in one map that setHandler changes and invoke reads at each call.
 */
#include "native_channels.h"

#include "process_wide.h"

namespace km {

MissingPluginError::MissingPluginError(const std::string& channel, const std::string& method)
    : std::runtime_error("Nessuna implementazione del metodo \"" + method + "\" sul canale \"" + channel +
                         "\": il plug-in non è installato su questo dispositivo"),
      _channel(channel),
      _method(method) {}

ChannelCallError::ChannelCallError(std::string code, const std::string& message)
    : std::runtime_error(message), _code(std::move(code)) {}

// An empty function is never stored, so finding the name in the map is enough for hasHandler and
// invoke.
void NativeChannels::setHandler(const std::string& channel, Handler handler) {
    if (handler)
        _handlers[channel] = std::make_shared<Handler>(std::move(handler));
    else
        _handlers.erase(channel);
}

bool NativeChannels::hasHandler(const std::string& channel) const {
    return _handlers.count(channel) != 0;
}

// The parameters are values because the handler gets references to method and arguments, which
// must outlive its suspensions in this coroutine's frame.
QCoro::Task<QVariant> NativeChannels::invoke(std::string channel, QString method, QVariant arguments) const {
    const auto it = _handlers.find(channel);
    if (it == _handlers.end()) throw MissingPluginError(channel, method.toStdString());
    // The call keeps its handler even when the channel is given another one meanwhile.
    const std::shared_ptr<Handler> handler = it->second;
    auto call = (*handler)(method, arguments);
    co_return co_await call;
}

NativeChannels& NativeChannels::instance() {
    return ProcessWide<NativeChannels>::get();
}

// The old object is destroyed with its handlers, so a reference taken from instance() before this
// must not be used again.
void NativeChannels::resetForTests() {
    ProcessWide<NativeChannels>::replace();
}

}  // namespace km
