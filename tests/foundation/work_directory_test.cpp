#include "foundation/work_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include "foundation/logger.h"

using km::WorkDirectory;

namespace {

WorkDirectory::Environment environment(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

std::string contentsOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace

TEST(WorkDirectory, ChoiceAndSynchronisedFolders) {
    const std::string docs = R"(c:\users\anna\onedrive\Documents)";
    const std::string local = R"(C:\Users\anna\AppData\Local)";
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string documents;
        const char* choice;
        std::string expected;
    };
    const Case cases[] = {
        {"documents inside OneDrive",
         {{"OneDrive", R"(C:\Users\anna\OneDrive)"}, {"LOCALAPPDATA", local}},
         docs,
         "auto",
         local},
        {"none of the variables", {{"LOCALAPPDATA", local}}, docs, "auto", docs},
        {"documents equal to a root",
         {{"OneDriveCommercial", "C:/Users/anna/OneDrive/"}, {"LOCALAPPDATA", local}},
         R"(C:\Users\Anna\OneDrive)",
         "auto",
         local},
        {"localappdata unset", {}, docs, "localappdata", docs},
        {"localappdata blank", {{"LOCALAPPDATA", "  \t"}}, docs, "localappdata", docs},
        {"documents chosen",
         {{"OneDrive", R"(C:\Users\anna\OneDrive)"}, {"LOCALAPPDATA", local}},
         docs,
         "documents",
         docs},
        {"blanks around the value", {{"LOCALAPPDATA", "  " + local + " "}}, docs, "localappdata", local},
        {"choice compared exactly", {{"LOCALAPPDATA", local}}, docs, "LocalAppData", docs},
        {"other choice is automatic",
         {{"OneDriveConsumer", R"(C:\Users\anna\OneDrive)"}, {"LOCALAPPDATA", local}},
         docs,
         "whatever",
         local},
        {"a root that is only a text prefix",
         {{"OneDrive", R"(C:\Users\anna\One)"}, {"LOCALAPPDATA", local}},
         docs,
         "auto",
         docs},
    };
    for (const auto& c : cases) {
        WorkDirectory::resetForTests();
        EXPECT_EQ(WorkDirectory::baseDirectory(c.documents, environment(c.env), c.choice), c.expected)
            << c.what;
    }
    WorkDirectory::resetForTests();
}

TEST(WorkDirectory, SynchronisedFolderComparesWholeSegmentsByWindowsRules) {
    struct Case {
        const char* path;
        const char* root;
        bool inside;
    };
    const Case cases[] = {
        {R"(C:\Users\anna\OneDrive\Documents)", R"(C:\Users\anna\OneDrive)", true},
        {R"(C:\Users\anna\OneDrive)", R"(c:/users/ANNA/onedrive/)", true},
        {R"(C:\Users\anna\OneDrive - Ditta\Documents)", R"(C:\Users\anna\OneDrive)", false},
        {R"(C:\Users\anna\OneDriveX)", R"(C:\Users\anna\OneDrive)", false},
        {R"(C:\Users\anna\Documents)", R"(C:\Users\anna\OneDrive)", false},
        {R"(C:\Users\anna\.\OneDrive\x\..\Documents)", R"(C:\Users\anna\OneDrive)", true},
        {R"(C:\Users\anna\OneDrive\..\Documents)", R"(C:\Users\anna\OneDrive)", false},
        {R"(C:\Users\anna)", R"(C:\Users\anna\OneDrive)", false},
        {R"(D:\Users\anna\OneDrive\Documents)", R"(C:\Users\anna\OneDrive)", false},
        {R"(\\server\share\OneDrive\Documents)", R"(\\server\share\OneDrive)", true},
        {R"(\server\share\OneDrive\Documents)", R"(\\server\share\OneDrive)", false},
        {R"(Users\anna\OneDrive\Documents)", R"(C:\Users\anna\OneDrive)", false},
        {"/home/anna/OneDrive/Documents", "/home/anna/OneDrive", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkDirectory::isInsideSyncedFolder(c.path, {c.root}), c.inside)
            << c.path << " in " << c.root;
    EXPECT_FALSE(WorkDirectory::isInsideSyncedFolder(R"(C:\x)", {"", "   "}));
    EXPECT_TRUE(WorkDirectory::isInsideSyncedFolder(R"(C:\x\y)", {"", R"( C:\x )"}));
}

TEST(WorkDirectory, RootsAndNonEmptyPaths) {
    const auto env =
        environment({{"OneDriveCommercial", " C:\\B "}, {"OneDriveConsumer", " "}, {"OneDrive", "C:\\A"}});
    EXPECT_EQ(WorkDirectory::readSyncedFolderRoots(env), (std::vector<std::string>{"C:\\A", "C:\\B"}));
    EXPECT_EQ(WorkDirectory::nonEmptyPath(std::nullopt), std::nullopt);
    EXPECT_EQ(WorkDirectory::nonEmptyPath(" \t\n"), std::nullopt);
    EXPECT_EQ(WorkDirectory::nonEmptyPath(" C:\\x "), "C:\\x");
}

class WorkDirectoryLog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        km::Logging::resetForTests();
        WorkDirectory::resetForTests();
    }
    void TearDown() override {
        km::Logging::resetForTests();
        WorkDirectory::resetForTests();
    }
    void openLog() { km::Logging::logger().openFile(logDir.path().toStdString(), "monitor - ABC123", false); }
    std::string logText() {
        km::Logging::logger().flush();
        return contentsOf(logDir.filePath("cv/cv_client.log"));
    }

    QTemporaryDir logDir;
    const WorkDirectory::Environment env =
        environment({{"OneDrive", "C:\\OneDrive"}, {"LOCALAPPDATA", "C:\\Local"}});
};

TEST_F(WorkDirectoryLog, MoveIsLoggedOncePerRun) {
    openLog();
    EXPECT_EQ(WorkDirectory::baseDirectory("C:\\Documents", env, "auto"), "C:\\Documents");  // not moved
    EXPECT_EQ(WorkDirectory::baseDirectory("C:\\OneDrive\\Documents", env, "auto"), "C:\\Local");
    EXPECT_EQ(WorkDirectory::baseDirectory("C:\\OneDrive\\Documents", env, "auto"), "C:\\Local");

    const std::string log = logText();
    const std::string line =
        "Working directory moved out of C:\\OneDrive\\Documents to C:\\Local: the documents directory is "
        "synchronized or the configuration asks for it\n";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("Working directory"), log.rfind("Working directory"));
}

TEST_F(WorkDirectoryLog, MoveIsMarkedWhileTheLoggerIsSilent) {
    EXPECT_EQ(WorkDirectory::baseDirectory("C:\\Documents", env, "localappdata"), "C:\\Local");
    openLog();
    EXPECT_EQ(WorkDirectory::baseDirectory("C:\\Documents", env, "localappdata"), "C:\\Local");
    EXPECT_EQ(logText().find("Working directory"), std::string::npos);
}

TEST(WorkDirectory, OperatorsCachePathCreatesTheFolderOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.filePath("fresh/work");
    const std::string path = km::ShopFunctions::getCorvane3Path(base.toStdString());
    EXPECT_EQ(QDir::fromNativeSeparators(QString::fromStdString(path)), base + "/cv/cv_operators.cfg");
    EXPECT_TRUE(QFileInfo(base + "/cv").isDir());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
}

TEST(WorkDirectory, PlatformDocumentsDirectoryByDefault) {
    WorkDirectory::resetForTests();
    EXPECT_EQ(WorkDirectory::baseDirectory("documents"), WorkDirectory::documentsDirectory());
    EXPECT_FALSE(WorkDirectory::documentsDirectory().empty());
}
