#pragma once

#include <string>

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

#include "foundation/work_directory.h"
#include "model/config/configuration.h"

namespace km::test {

// The work directory in a temporary folder for the object's life: the configuration asks for the
// local application-data folder, which the environment then names.
class TemporaryWorkDirectory {
  public:
    TemporaryWorkDirectory()
        : _hadLocalAppData(qEnvironmentVariableIsSet("LOCALAPPDATA")), _saved(qgetenv("LOCALAPPDATA")) {
        qputenv("LOCALAPPDATA", _dir.path().toUtf8());
        Configuration::instance().windowsWorkDirectory = "localappdata";
    }
    ~TemporaryWorkDirectory() {
        if (_hadLocalAppData)
            qputenv("LOCALAPPDATA", _saved);
        else
            qunsetenv("LOCALAPPDATA");
        Configuration::instance().windowsWorkDirectory = "auto";
        WorkDirectory::resetForTests();
    }
    TemporaryWorkDirectory(const TemporaryWorkDirectory&) = delete;
    TemporaryWorkDirectory& operator=(const TemporaryWorkDirectory&) = delete;

    bool isValid() const { return _dir.isValid(); }
    // A path below the work directory.
    std::string path(const std::string& relative = {}) const {
        return relative.empty() ? _dir.path().toStdString()
                                : _dir.filePath(QString::fromStdString(relative)).toStdString();
    }

  private:
    QTemporaryDir _dir;
    bool _hadLocalAppData;
    QByteArray _saved;
};

}  // namespace km::test
