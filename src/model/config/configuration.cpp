#include "configuration.h"

#include <cstdlib>

#include "foundation/logger.h"

#ifndef KM_DEFAULT_API_URL
#define KM_DEFAULT_API_URL ""
#endif

namespace km {

Configuration::Configuration() {}

Configuration& Configuration::instance() {
    static Configuration* singleton = [] {
        auto* c = new Configuration();
        installLoggerSettings();
        return c;
    }();
    return *singleton;
}

void Configuration::installLoggerSettings() {
    Logging::logger().setSettingsSource([] {
        const Configuration& c = instance();
        LoggerSettings s;
        s.bufferedLogging = c.bufferedLogging;
        s.logsToRetain = c.logsToRetain;
        s.loggingServer = c.loggingServer;
        s.shopCode = c.shopCode;
        return s;
    });
}

void Configuration::resetForTests() {
    instance() = Configuration();
    installLoggerSettings();
}

std::string Configuration::defaultApiUrl() {
    if (const char* env = std::getenv("KM_API_URL"); env && *env) return env;
    return KM_DEFAULT_API_URL;
}

}  // namespace km
