#pragma once

#include <string>

#include <QFile>
#include <QTemporaryDir>

#include "foundation/logger.h"

namespace km::test {

// A fresh process-wide logger writing to a temporary folder for the life of the object.
class LogCapture {
  public:
    LogCapture() {
        Logging::resetForTests();
        Logging::logger().openFile(_dir.path().toStdString(), "km-test", false);
    }
    ~LogCapture() { Logging::resetForTests(); }
    std::string text() const {
        Logging::logger().flush();
        QFile file(QString::fromStdString(Logging::logger().printer().path()));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll().toStdString();
    }
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }
    int count(const std::string& part) const {
        const std::string all = text();
        int n = 0;
        for (auto at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
        return n;
    }

  private:
    QTemporaryDir _dir;
};

// The log lines written while `f` runs.
template <class F>
std::string logOf(F&& f) {
    LogCapture capture;
    f();
    return capture.text();
}

}  // namespace km::test
