/*
 * Tests the choice of the work directory, the writing of private files and the lock that keeps a
 * second program off a folder. Environment variables are passed in as a function, so the choice
 * can be tried with invented Windows paths and without touching the real environment. The notice
 * of a move, the logger and the held locks last as long as the process, so tests that depend on
 * them reset them. The lock tests start a separate helper program, since the rule to prove is one
 * between processes.
 */
#include "foundation/work_directory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

#include "foundation/logger.h"

using km::WorkDirectory;

namespace {

// The returned function owns the map, so it stays valid after the argument is gone. A missing name
// gives nullopt, while a blank value is passed on as it is; the code under test has to tell the
// two apart.
WorkDirectory::Environment environment(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// A file that can't be opened reads as empty, the same as a file with no content.
std::string contentsOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace

// "localappdata" asks for the local folder outright, "documents" keeps the documents folder even
// inside OneDrive, and other words act as "auto", which moves only when the documents lie in a
// synchronised root. A move needs a LOCALAPPDATA that is neither unset nor blank; otherwise the
// documents folder stays.
TEST(WorkDirectory, ChoiceAndSynchronisedFolders) {
    // Written in lower case on purpose: it must still count as inside C:\Users\anna\OneDrive, so
    // the first case below yields the local folder.
    const std::string docs = R"(c:\users\anna\onedrive\Documents)";
    const std::string local = R"(C:\Users\anna\AppData\Local)";
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string documents;
        const char* choice;
        std::string expected;
    };
    // "LocalAppData" is not recognised because of its capitals and falls back to automatic; as
    // that case has no synchronised root, the documents folder is the answer. The "One" root
    // shares only letters with "onedrive", not a whole segment.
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
        // Clears the mark that a move in the previous case may have left.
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
    // Case and the kind of slash don't count, and dot segments are resolved before comparing:
    // OneDrive\..\Documents under C:\Users\anna becomes C:\Users\anna\Documents, which is outside.
    // The number of leading backslashes does count, so \server is not the network path \\server,
    // and a relative path is never inside an absolute root.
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
    // Blank roots are skipped; taken as a prefix, an empty one would contain every path. Blanks
    // around a real root are trimmed, as the next line shows.
    EXPECT_FALSE(WorkDirectory::isInsideSyncedFolder(R"(C:\x)", {"", "   "}));
    EXPECT_TRUE(WorkDirectory::isInsideSyncedFolder(R"(C:\x\y)", {"", R"( C:\x )"}));
}

TEST(WorkDirectory, RootsAndNonEmptyPaths) {
    const auto env =
        environment({{"OneDriveCommercial", " C:\\B "}, {"OneDriveConsumer", " "}, {"OneDrive", "C:\\A"}});
    // The blank OneDriveConsumer gives no root and C:\B loses its spaces. The order is part of the
    // result: OneDrive comes before OneDriveCommercial.
    EXPECT_EQ(WorkDirectory::readSyncedFolderRoots(env), (std::vector<std::string>{"C:\\A", "C:\\B"}));
    EXPECT_EQ(WorkDirectory::nonEmptyPath(std::nullopt), std::nullopt);
    EXPECT_EQ(WorkDirectory::nonEmptyPath(" \t\n"), std::nullopt);
    EXPECT_EQ(WorkDirectory::nonEmptyPath(" C:\\x "), "C:\\x");
}

// Gives a test a fresh logger and a cleared move mark, with the log kept in a temporary folder.
// The log is not opened in SetUp, because one test needs a move to happen while there is none.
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
    // Flushes first, or lines still held by the logger would be missing from the text read.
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
    // First and last occurrence coincide only if there is just one. The assertion before it
    // matters: with no occurrence at all both searches would return npos and be equal.
    EXPECT_EQ(log.find("Working directory"), log.rfind("Working directory"));
}

TEST_F(WorkDirectoryLog, MoveIsMarkedWhileTheLoggerIsSilent) {
    // This first move finds no open log, yet it uses up the one notice of the run. The same move
    // after openLog must therefore add nothing.
    EXPECT_EQ(WorkDirectory::baseDirectory("C:\\Documents", env, "localappdata"), "C:\\Local");
    openLog();
    EXPECT_EQ(WorkDirectory::baseDirectory("C:\\Documents", env, "localappdata"), "C:\\Local");
    EXPECT_EQ(logText().find("Working directory"), std::string::npos);
}

TEST(WorkDirectory, OperatorsCachePathCreatesTheFolderOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither "fresh" nor "work" exists yet, so the call has to create the parents as well as
    // "cv". The file itself must stay absent.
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

TEST(PrivateFiles, TheFirstReplaceOfAPathRemovesTheTemporaryFilesThatAKilledRunLeft) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir folder(dir.path());
    // Closes the file on return, so its content is on disk before the replace runs. An ASSERT in
    // here leaves only the lambda, not the test.
    const auto make = [&](const char* name) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
    };
    // The replace's own temporary names go; other files of the folder, a link and a folder stay.
    for (const char* name :
         {"state.json.Ab3xZ9", "state.json.000000", "state.json.Ab3xZ", "state.json.Ab3xZ9x",
          "other.json.Ab3xZ9", "state.json.damaged-20240305T130000Z", "victim"})
        make(name);
    // The link and the folder below carry names that fit the temporary pattern, a dot and six
    // letters or digits. They must survive because they are not regular files.
    ASSERT_TRUE(QFile::link(folder.filePath("victim"), folder.filePath("state.json.Lnk123")));
    ASSERT_TRUE(folder.mkdir("state.json.Dir123"));
    const std::string path = folder.filePath("state.json").toStdString();
    // The optional holds the text of an error, so nullopt means success.
    EXPECT_EQ(km::ShopFunctions::replacePrivateFile(path, "new"), std::nullopt);
    QStringList left = folder.entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    // Only Ab3xZ9 and 000000 are gone. A suffix of five or seven characters is kept, and so is a
    // fitting suffix after another file's name.
    EXPECT_EQ(left, QStringList({"other.json.Ab3xZ9", "state.json", "state.json.Ab3xZ", "state.json.Ab3xZ9x",
                                 "state.json.Dir123", "state.json.Lnk123",
                                 "state.json.damaged-20240305T130000Z", "victim"}));
    EXPECT_EQ(contentsOf(folder.filePath("victim")), "partial");
    EXPECT_EQ(contentsOf(folder.filePath("state.json")), "new");

    // Only at the first replace of the path in a run: later the names may be another write's.
    make("state.json.Qw7Er5");
    // The second replace of the same path skips the clean-up, so the fitting name made just before
    // it is still there.
    EXPECT_EQ(km::ShopFunctions::replacePrivateFile(path, "newer"), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("state.json.Qw7Er5")));
}

TEST(PrivateFiles, ALineAddedIsFlushedAtTheEndAndNeverGoesThroughALink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("state.txt").toStdString();
    // A missing file is an error here, reported as text in the optional, and the append doesn't
    // create it; replacePrivateFile has to come first.
    EXPECT_TRUE(km::ShopFunctions::appendToPrivateFile(path, "a\n")) << "the file must be there";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
    ASSERT_EQ(km::ShopFunctions::replacePrivateFile(path, "a\n"), std::nullopt);
    EXPECT_EQ(km::ShopFunctions::appendToPrivateFile(path, "b\n"), std::nullopt);
    EXPECT_EQ(contentsOf(QString::fromStdString(path)), "a\nb\n");

    const QString victim = dir.filePath("victim");
    {
        // The inner block closes the file, so "untouched" is on disk before the link to it is
        // tried.
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("untouched");
    }
    // Puts a link where the private file was. An append that followed it would write "c" into the
    // victim, so the call must refuse and say why.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
    ASSERT_TRUE(QFile::link(victim, QString::fromStdString(path)));
    EXPECT_EQ(km::ShopFunctions::appendToPrivateFile(path, "c\n"), "al suo posto c'è un collegamento");
    EXPECT_EQ(contentsOf(victim), "untouched");
}

namespace {

// Runs up to two helper programs against one folder, while the test process itself can take locks
// too.
class WorkFolderLockTest : public ::testing::Test {
  protected:
    void TearDown() override {
        km::WorkFolderLock::releaseForTests();
        // The helpers are killed and waited for, so that none still uses the temporary folder when
        // it is deleted.
        for (QProcess* p : {&first, &second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    }
    // A run of the helper on the folder; true once it holds it.
    bool holding(QProcess& helper) {
        // The helper gets the parent folder; the files it guards are in "cv" below it.
        helper.start(QStringLiteral(KM_WORK_FOLDER_HELPER), {dir.path()});
        QByteArray said;
        // Waits for the helper's "pronto" but also stops when it exits, so a refused run fails
        // soon instead of using up the 30 seconds. Output is collected over several reads because
        // it may arrive in pieces, and the last test decides which of the two ended the wait.
        return helper.waitForStarted(30000) &&
               QTest::qWaitFor(
                   [&] {
                       said += helper.readAllStandardOutput();
                       return said.contains("pronto") || helper.state() == QProcess::NotRunning;
                   },
                   30000) &&
               said.contains("pronto");
    }
    // Size and time of change by name, hidden files included, so that comparing two results shows
    // a file added, removed or rewritten.
    std::map<QString, std::pair<qint64, QDateTime>> filesOfTheFolder() const {
        std::map<QString, std::pair<qint64, QDateTime>> files;
        for (const QFileInfo& f : QDir(dir.filePath("cv")).entryInfoList(QDir::Files | QDir::Hidden))
            files[f.fileName()] = {f.size(), f.lastModified()};
        return files;
    }

    // Declared before the processes and so destroyed after them.
    QTemporaryDir dir;
    QProcess first, second;
};

}  // namespace

TEST_F(WorkFolderLockTest, OneRunAtATimeOnAFolderAndTheFolderFreeOnceThatRunEndsHoweverItEnds) {
    ASSERT_TRUE(holding(first));
    {
        QFile mine(dir.filePath("cv/cv_operators.cfg"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("of the first run");
    }
    // Taken once the first helper has its lock and the file is written, so a difference later can
    // come only from what follows.
    const auto before = filesOfTheFolder();
    const std::string refusal = "La cartella di lavoro " +
                                QDir::toNativeSeparators(dir.filePath("cv")).toStdString() +
                                " è già usata da un'altra copia del programma aperta su questo computer.";

    // A second program on the folder is refused and leaves its files as they were.
    second.start(QStringLiteral(KM_WORK_FOLDER_HELPER), {dir.path()});
    // The refused helper ends by itself, with exit code 3 and the refusal as its output.
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_EQ(second.readAllStandardOutput().trimmed().toStdString(), refusal);
    EXPECT_EQ(filesOfTheFolder(), before);
    // The test process is a third contender and gets the same text, here as the return value.
    EXPECT_EQ(km::WorkFolderLock::hold(dir.path().toStdString()), refusal);

    // Killed, the first run leaves the folder free: no lock outlives its process.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    // Clears this process's own lock state before it tries again for the folder that the killed
    // helper has left.
    km::WorkFolderLock::releaseForTests();
    EXPECT_EQ(km::WorkFolderLock::hold(dir.path().toStdString()), std::nullopt);
    // Note the different arguments: hold takes the parent folder, holds takes the "cv" folder in
    // native form.
    EXPECT_TRUE(km::WorkFolderLock::holds(QDir::toNativeSeparators(dir.filePath("cv")).toStdString()));
    // The roles are now reversed: this process has the folder, so a new helper run must fail to
    // get it.
    EXPECT_FALSE(holding(second));
}

TEST_F(WorkFolderLockTest, AFolderChosenLaterIsTakenToo) {
    QTemporaryDir later;
    ASSERT_TRUE(holding(first));
    std::vector<std::string> refused;
    // This process already holds one folder when the next is asked for, so the test covers taking
    // a further one during a run.
    EXPECT_EQ(km::WorkFolderLock::hold(later.path().toStdString()), std::nullopt);
    km::WorkFolderLock::setRefusedHandler([&](const std::string& why) { refused.push_back(why); });
    // The configuration moves the work directory to the folder that the other run holds.
    EXPECT_THROW(km::ShopFunctions::dataFolder(dir.path().toStdString()), std::runtime_error);
    // The refusal is reported twice over: the handler is called exactly once with the reason, and
    // dataFolder throws, so the caller never gets a path in a folder held by another run.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("è già usata da un'altra copia del programma"), std::string::npos);
    // A free one is taken for the run.
    QTemporaryDir third;
    EXPECT_NO_THROW(km::ShopFunctions::dataFolder(third.path().toStdString()));
    // dataFolder took the lock by itself; the test never called hold for this folder.
    EXPECT_TRUE(km::WorkFolderLock::holds(QDir::toNativeSeparators(third.filePath("cv")).toStdString()));
}
