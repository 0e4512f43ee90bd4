// Test entry point: creates the Qt application object that event-loop tests need.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#ifdef KM_TEST_GUI
#include <QApplication>
using App = QApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

#include "foundation/shared_preferences_helper.h"

namespace {

// The preferences of the run live in a folder of the run's own, removed at its end, and go back
// there after every test: a test that kept its own in a folder of its own, gone with the test, never
// has them written there again.
class PreferencesOfTheRun : public ::testing::EmptyTestEventListener {
  public:
    explicit PreferencesOfTheRun(const QTemporaryDir& folder)
        : _store(folder.filePath("preferences.ini").toStdString()),
          _legacy(folder.filePath("legacy.ini").toStdString()) {
        pointBack();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { pointBack(); }

  private:
    void pointBack() const { km::SharedPreferencesHelper::useStores(_store, _legacy); }

    std::string _store;
    std::string _legacy;
};

}  // namespace

int main(int argc, char** argv) {
    // Test discovery runs the executable without the test environment; no test needs a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    App app(argc, argv);
    int result = 0;
    {
        const QTemporaryDir run;
        ::testing::UnitTest::GetInstance()->listeners().Append(new PreferencesOfTheRun(run));
        result = RUN_ALL_TESTS();
        // Closed before its folder goes.
        km::SharedPreferencesHelper::resetForTests();
    }
    return result;
}
