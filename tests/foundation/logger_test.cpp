/*
 * Drives the process-wide logger against a temporary folder and judges it mostly by what it leaves
 * in cv/cv_client.log and the numbered copies beside it. The fixture resets the logger around each
 * of its tests and gives it a settings callback that reads a member, so a test steers the logger
 * by changing that member. Limits of the printer, such as the flush interval, are set after the
 * reset and before the opening. Small helpers then read the file back, split it into lines and
 * strip the time stamps, leaving mark and text to compare. The endings of a process, by exit or by
 * signal, are tested on a helper program, whose log is read once it has finished.
 */
#include "foundation/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <regex>
#include <stdexcept>

#include "foundation/syslog.h"

#include <signal.h>

namespace {

using km::DateTime;
using km::LoggerSettings;
using km::Logging;
using km::LogLevel;
using km::SimpleLogPrinter;

// A file that cannot be opened reads as the same text as kAbsent, so the rotation cases can expect
// absence by plain comparison; an empty file reads as "".
std::string readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<absent>";
    return f.readAll().toStdString();
}

// Replaces the whole content. A fatal assertion returns from this function only, which is why it
// returns void: the calling test goes on, with the failure recorded.
void writeFile(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// Counts only what a line feed closes: "a\nb" gives just "a", so a last line written without its
// line feed shows up as one line too few.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// The text after the time stamp of a log line.
std::string afterTime(const std::string& line) {
    // Three digits of milliseconds, and three more only when the stamp carries microseconds: both
    // "07.031 - " and "07.031250 - " match.
    static const std::regex time(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(\d{3})? - )");
    std::smatch m;
    // A line without a proper stamp comes back as a text that matches no expectation, so the
    // failed comparison shows the whole line.
    if (!std::regex_search(line, m, time)) return "<bad time: " + line + ">";
    return m.suffix().str();
}

// The settings callback holds this and the log lies in dir, so TearDown resets the logger while
// both members are still alive.
class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The logger is shared by the whole process and opens one file per run: without this
        // reset, a test would go on writing to the folder of an earlier one.
        Logging::resetForTests();
        Logging::logger().setSettingsSource([this] { return settings; });
    }
    void TearDown() override { Logging::resetForTests(); }

    QString cvDir() const { return dir.filePath("cv"); }
    // The suffix goes after the extension: ".1" gives cv/cv_client.log.1, the newest copy.
    QString logPath(const QString& suffix = {}) const { return dir.filePath("cv/cv_client.log" + suffix); }
    // The last argument is the syslog switch, off here, so these tests write to the file alone.
    void open() { Logging::logger().openFile(dir.path().toStdString(), "monitor - ABC123", false); }

    QTemporaryDir dir;
    LoggerSettings settings;
};

TEST_F(LoggerTest, SilentUntilOpenedThenLazyDebugIsBuilt) {
    auto& log = Logging::logger();
    int built = 0;
    auto lazy = [&] {
        ++built;
        return std::string("costoso");
    };
    // Lines logged before the opening are dropped, not kept for later: after open() the file holds
    // the one line logged from then on.
    log.d(lazy);
    log.d("testo");
    log.i("info");
    log.w("avviso");
    log.e("errore");
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(log.isActive());
    EXPECT_FALSE(QFileInfo::exists(cvDir()));

    open();  // creates the missing folder "cv"
    EXPECT_TRUE(log.isActive());
    log.d(lazy);
    EXPECT_EQ(built, 1);
    const auto got = lines(readFile(logPath()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(afterTime(got[0]), "🐛  - costoso");
}

// Microseconds are written only when they are not zero: 31 ms gives ".031", 31 ms and 250 µs give
// ".031250", 999 ms and 1 µs give ".999001". The times are built from local fields, so the
// expected texts hold in every time zone.
TEST(LoggerFormat, LineIsLocalTimeMarkAndText) {
    struct Case {
        LogLevel level;
        DateTime time;
        const char* text;
        const char* expected;
    } cases[] = {
        {LogLevel::Info, DateTime::local(2024, 3, 5, 19, 42, 7, 31), "pronto",
         "2024-03-05 19:42:07.031 - 💡  - pronto"},
        {LogLevel::Warning, DateTime::local(2024, 3, 5, 19, 42, 7, 31, 250), "x",
         "2024-03-05 19:42:07.031250 - ⚠️  - x"},
        {LogLevel::Debug, DateTime::local(2024, 12, 31, 0, 0, 0), "", "2024-12-31 00:00:00.000 - 🐛  - "},
        {LogLevel::Error, DateTime::local(2025, 1, 2, 23, 5, 9, 999, 1), "guasto",
         "2025-01-02 23:05:09.999001 - ⛔  - guasto"},
    };
    for (const auto& c : cases) EXPECT_EQ(SimpleLogPrinter::formatLine(c.level, c.text, c.time), c.expected);
    // The exact bytes of the marks.
    EXPECT_STREQ(SimpleLogPrinter::levelMark(LogLevel::Debug), "\xF0\x9F\x90\x9B ");
    // Each mark ends with a space of its own and the line adds " - " after it, hence the two
    // spaces before the dash in every expected line.
    EXPECT_STREQ(SimpleLogPrinter::levelMark(LogLevel::Info), "\xF0\x9F\x92\xA1 ");
    EXPECT_STREQ(SimpleLogPrinter::levelMark(LogLevel::Warning), "\xE2\x9A\xA0\xEF\xB8\x8F ");
    EXPECT_STREQ(SimpleLogPrinter::levelMark(LogLevel::Error), "\xE2\x9B\x94 ");
}

TEST(LoggerFormat, ControlCharactersOfTheTextAreEscapedSoThatALineCannotBeForged) {
    const DateTime at = DateTime::local(2024, 3, 5, 19, 42, 7, 31);
    // The control bytes are given with their length, 6, because one of them is zero, where a C
    // string would end. U+00A0 and U+2027 are the neighbours of the escaped ranges and must stay.
    // Backslashes are not doubled, so "\n" in the file may stand for a line feed or for those two
    // characters. The last text ends in a byte that could begin a C1 control, with no second byte
    // to look at.
    const std::pair<std::string, std::string> cases[] = {
        {"cmd\n2099-01-01 00:00:00.000 - ⛔  - Stampante fiscale rimossa dall'operatore",
         "cmd\\n2099-01-01 00:00:00.000 - ⛔  - Stampante fiscale rimossa dall'operatore"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("\x10\x04\x01\0\x1b\x7f", 6), "\\x10\\x04\\x01\\x00\\x1b\\x7f"},
        // C1 controls and the line and paragraph separators, in UTF-8.
        {"x\u0085y\u009bz", "x\\u0085y\\u009bz"},
        {"p\u2028q\u2029r", "p\\u2028q\\u2029r"},
        // Everything else stays as it is, backslashes and the text's own escapes too.
        {"Caffè € 1,20 🍝 C:\\cv\\n \u00a0 \u2027", "Caffè € 1,20 🍝 C:\\cv\\n \u00a0 \u2027"},
        // A sequence cut at the end of the text.
        {"fine\xc2", "fine\xc2"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(SimpleLogPrinter::formatLine(LogLevel::Info, text, at),
                  "2024-03-05 19:42:07.031 - 💡  - " + escaped)
            << text;
}

TEST_F(LoggerTest, ALineWithALineFeedStaysOneLineInTheFile) {
    open();
    Logging::logger().i("Got server message: ==> x\n2099-01-01 00:00:00.000 - ⛔  - falso <==");
    const auto got = lines(readFile(logPath()));
    // A line feed written raw would make two entries here, the second with a valid time stamp and
    // mark.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(afterTime(got[0]), "💡  - Got server message: ==> x\\n2099-01-01 00:00:00.000 - ⛔  - falso <==");
}

// The log rotates by size during a run as at an opening: what is held on disk is bounded by the
// configured copies, and the newest lines are always in the log itself.
TEST_F(LoggerTest, TheLogRotatesBySizeDuringTheRunIntoTheConfiguredCopies) {
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered);
        // A logger opens once, so each round needs a fresh one, with its settings source given
        // again. The folder goes after the reset, when the previous round's logger has let go of
        // its log.
        Logging::resetForTests();
        Logging::logger().setSettingsSource([this] { return settings; });
        QDir(cvDir()).removeRecursively();
        settings.logsToRetain = 2;
        settings.bufferedLogging = buffered;
        auto& log = Logging::logger();
        log.printer().maxFileBytes = 1000;
        // A minute between flushes leaves the writing of the buffered round to the explicit
        // flush() calls.
        log.printer().flushIntervalMs = 60'000;
        open();
        const std::string filler(60, 'x');
        for (int n = 0; n < 400; ++n) {
            log.i("riga " + std::to_string(n) + " " + filler);
            if (buffered && n % 7 == 0) log.flush();
        }
        log.flush();
        // A line is about 100 bytes: the log and its two copies hold at most a limit and a batch
        // each, and no third copy is made.
        std::int64_t held = 0;
        for (const QString suffix : {"", ".1", ".2"}) {
            const std::int64_t size = QFileInfo(logPath(suffix)).size();
            // A line takes at most 107 bytes: 26 of time, 3 of " - ", 5 of mark, 3 of " - ", 9 of
            // "riga 399 ", 60 of filler and the line feed. A batch of seven is 749 bytes, within
            // the 800 allowed above the limit.
            EXPECT_LE(size, 1000 + 8 * 100) << suffix.toStdString();
            held += size;
        }
        // The 400 lines come to some 40,000 bytes, far more than three files hold, so the oldest
        // copy must exist and older lines must have been discarded.
        EXPECT_GT(QFileInfo(logPath(".2")).size(), 0);
        EXPECT_FALSE(QFileInfo::exists(logPath(".3")));
        EXPECT_LE(held, 3 * (1000 + 8 * 100));
        // The last line is the last in the log, and the copies run on from one to the next.
        const auto newest = lines(readFile(logPath()));
        ASSERT_FALSE(newest.empty());
        EXPECT_EQ(afterTime(newest.back()), "💡  - riga 399 " + filler);
        const auto before = lines(readFile(logPath(".1")));
        ASSERT_FALSE(before.empty());
        const std::string firstOfLog = afterTime(newest.front());
        // Past the mark and "riga ", std::stoi stops at the space before the filler. If copy .1
        // ends with line n, the log must begin with n + 1: a rotation neither loses nor repeats a
        // line.
        const int last = std::stoi(afterTime(before.back()).substr(std::string("💡  - riga ").size()));
        EXPECT_EQ(firstOfLog, "💡  - riga " + std::to_string(last + 1) + " " + filler);
    }
}

TEST_F(LoggerTest, EveryLevelWritesItsMarkAndAnErrorOnlyItsText) {
    open();
    auto& log = Logging::logger();
    log.d("d");
    log.i("i");
    log.w("attenzione");
    // The exception travels with the error, but its message must stay out of the file; only the
    // text given to e() is written.
    log.e("guasto", std::make_exception_ptr(std::runtime_error("dettaglio interno")));
    const std::string text = readFile(logPath());
    const auto got = lines(text);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(afterTime(got[0]), "🐛  - d");
    EXPECT_EQ(afterTime(got[1]), "💡  - i");
    EXPECT_EQ(afterTime(got[2]), "⚠️  - attenzione");
    EXPECT_EQ(afterTime(got[3]), "⛔  - guasto");
    EXPECT_EQ(text.find("dettaglio"), std::string::npos);
}

// A text longer than the bound (a command name a server made up, a device's reply) reaches the
// line as its excerpt with its size: no line, and so no file, grows with what a peer sends.
TEST_F(LoggerTest, ATextBeyondTheBoundIsCutToItsExcerptWithItsSize) {
    auto& log = Logging::logger();
    // The bound must be set on the logger that open() then uses; at 16 bytes the cases stay short
    // enough to check by eye.
    log.printer().maxTextBytes = 16;
    open();
    // The "è" takes bytes 16 and 17, so a cut at 16 would split it: the excerpt falls back to the
    // 15 letters before it. The size given is that of the whole text, 15 + 2 + 100 = 117 bytes.
    const std::string accented = std::string(15, 'a') + "è" + std::string(100, 'b');
    // A text of exactly 16 bytes is still whole. In the last case the line feed counts as one byte
    // towards the 16, then becomes two characters, so the excerpt shows 17; the size is 5 + 10 +
    // 5,000,000 bytes.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(16, 'x'), std::string(16, 'x')},
        {std::string(17, 'x'), std::string(16, 'x') + " … (17 byte)"},
        // Cut where a character begins, and escaped after the cut.
        {accented, std::string(15, 'a') + " … (117 byte)"},
        {"riga\n2099-01-01" + std::string(5'000'000, 'z'), "riga\\n2099-01-01z … (5000015 byte)"},
    };
    for (const auto& [text, shown] : cases) {
        log.i(text);
        const auto got = lines(readFile(logPath()));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(afterTime(got.back()), "💡  - " + shown) << text.substr(0, 20);
    }
    // Four lines are in the file by now, one of them from a text of five million bytes.
    EXPECT_LT(QFileInfo(logPath()).size(), 1000);
}

// Files before the opening, by suffix of "cv_client.log" ("" is the log itself); "<dir>" makes a
// folder of that name. After the opening, each listed file holds the given text or is absent.
struct RotationCase {
    const char* name;
    // Empty leaves the setting unset. The cases expect four copies then, as they do for 9, and no
    // new copy for 0 or a negative number.
    std::optional<std::int64_t> logsToRetain;
    std::map<std::string, std::string> before;
    // A suffix that is not listed is not checked. The log itself is checked in the test body,
    // since its new line carries the time of the run.
    std::map<std::string, std::string> after;
    bool appended;  // the old log kept its name and receives the new lines
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RotationCase; without it a failure would print the raw bytes of the case.
void PrintTo(const RotationCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kAbsent = "<absent>";

class LoggerRotationTest : public LoggerTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(LoggerRotationTest, RotatesOrAppends) {
    const RotationCase& c = GetParam();
    settings.logsToRetain = c.logsToRetain;
    // The files must be in place before open(), which is what renames them.
    ASSERT_TRUE(QDir().mkpath(cvDir()));
    for (const auto& [suffix, text] : c.before) {
        if (text == "<dir>") {
            // A folder under a copy's name cannot be replaced by renaming a file onto it, which is
            // how a case makes one rename fail.
            ASSERT_TRUE(QDir().mkpath(logPath(QString::fromStdString(suffix))));
        } else {
            writeFile(logPath(QString::fromStdString(suffix)), text);
        }
    }
    open();
    Logging::logger().i("nuova");

    for (const auto& [suffix, text] : c.after)
        EXPECT_EQ(readFile(logPath(QString::fromStdString(suffix))), text) << "copy " << suffix;
    const std::string log = readFile(logPath());
    // An appended case must list "" among its files, or at() throws. Otherwise the old text is
    // empty, the prefix check passes and the whole log counts as fresh.
    const std::string old = c.appended ? c.before.at("") : "";
    ASSERT_TRUE(log.starts_with(old)) << log;
    const auto fresh = lines(log.substr(old.size()));
    // Exactly one line after the old text: the opening writes none of its own, not even when a
    // rename failed.
    ASSERT_EQ(fresh.size(), 1u) << log;
    EXPECT_EQ(afterTime(fresh[0]), "💡  - nuova");
}

// In the first case c4 falls off the end, c3 moves to .4, c1 to .2 and the log to .1. The missing
// .2 leaves a gap at .3 rather than being closed up, and .6 is beyond the range and stays. In the
// last case the folder at .2 stops c1 from moving; renaming the log to .1 would then destroy c1,
// so the log stays and is appended to. The names become parts of test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerRotationTest,
    ::testing::Values(
        RotationCase{
            "DefaultKeepsFourShiftingPresentCopiesOnly",
            std::nullopt,
            {{"", "old\n"}, {".1", "c1"}, {".3", "c3"}, {".4", "c4"}, {".6", "c6"}},
            {{".1", "old\n"}, {".2", "c1"}, {".3", kAbsent}, {".4", "c3"}, {".5", kAbsent}, {".6", "c6"}},
            false},
        RotationCase{"MoreThanFourKeepsFour",
                     9,
                     {{"", "old\n"}, {".3", "c3"}, {".4", "c4"}},
                     {{".1", "old\n"}, {".4", "c3"}, {".5", kAbsent}},
                     false},
        RotationCase{"OneKeepsThePreviousLogOnly",
                     1,
                     {{"", "old\n"}, {".1", "c1"}},
                     {{".1", "old\n"}, {".2", kAbsent}},
                     false},
        RotationCase{
            "ZeroKeepsNoCopy", 0, {{"", "old\n"}, {".2", "c2"}}, {{".1", kAbsent}, {".2", "c2"}}, false},
        RotationCase{
            "NegativeKeepsNoCopy", -3, {{"", "old\n"}, {".1", "c1"}}, {{".1", "c1"}, {".2", kAbsent}}, false},
        RotationCase{"NoLogRenamesNothing",
                     std::nullopt,
                     {{".1", "c1"}, {".4", "c4"}},
                     {{".1", "c1"}, {".2", kAbsent}, {".4", "c4"}, {".5", kAbsent}},
                     false},
        RotationCase{"FailedRenameOfCopyOneAppends",
                     2,
                     {{"", "old\n"}, {".1", "c1"}, {".2", "<dir>"}},
                     {{".1", "c1"}},
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggerTest, OpensOncePerRun) {
    open();
    Logging::logger().i("uno");
    // Had this opening counted, it would have renamed the log holding "uno" to copy .1. The one
    // below names another folder and must not even create "cv" there.
    open();
    QTemporaryDir other;
    Logging::logger().openFile(other.path().toStdString(), "x", false);
    Logging::logger().i("due");

    EXPECT_FALSE(QFileInfo::exists(logPath(".1")));
    EXPECT_FALSE(QFileInfo::exists(QDir(other.path()).filePath("cv")));
    const auto got = lines(readFile(logPath()));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(afterTime(got[0]), "💡  - uno");
    EXPECT_EQ(afterTime(got[1]), "💡  - due");
}

TEST_F(LoggerTest, FailedOpeningReachesTheCallerAndStaysSilent) {
    // A plain file in the place of the folder "cv" makes it impossible to create the log.
    writeFile(cvDir(), "not a folder");
    // With a numeric server here and the switch on below, a syslog client would be due: its
    // absence comes from the failed opening, not from the settings.
    settings.loggingServer = "127.0.0.1";
    auto& log = Logging::logger();
    EXPECT_THROW(log.openFile(dir.path().toStdString(), "x", true), km::LogFileError);
    EXPECT_FALSE(log.isActive());
    EXPECT_EQ(log.printer().syslogClient(), nullptr);
    bool built = false;
    log.d([&] {
        built = true;
        return std::string();
    });
    EXPECT_FALSE(built);
}

TEST_F(LoggerTest, BufferedLinesArriveInOrderInOneWrite) {
    settings.bufferedLogging = true;
    auto& log = Logging::logger();
    log.printer().flushIntervalMs = 10;
    open();
    log.i("uno");
    log.w("due");
    log.e("tre");
    // QFileInfo gives size 0 for a missing file as well, so this says only that no line has been
    // written yet.
    EXPECT_EQ(QFileInfo(logPath()).size(), 0);  // nothing written directly
    // qWaitFor keeps the event loop running while it waits, and returns soon after the first bytes
    // arrive, before a further flush would be needed for the rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(logPath()).size() > 0; }, 5000));
    // The first write that reached the file carried all three lines.
    const auto got = lines(readFile(logPath()));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(afterTime(got[0]), "💡  - uno");
    EXPECT_EQ(afterTime(got[1]), "⚠️  - due");
    EXPECT_EQ(afterTime(got[2]), "⛔  - tre");
}

TEST_F(LoggerTest, BufferingChangedAfterOpeningKeepsEveryLineInOrder) {
    auto& log = Logging::logger();
    log.printer().flushIntervalMs = 10;
    open();
    // The source is asked again after the opening, so the change applies from the next line on.
    settings.bufferedLogging = true;
    log.i("a");
    // Once "a" is in the file its batch is over, and "b" starts a new one that is still pending
    // when buffering is switched off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(logPath()).size() > 0; }, 5000));
    log.i("b");
    settings.bufferedLogging = false;
    log.i("c");  // written at once, after the pending "b"
    const auto got = lines(readFile(logPath()));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(afterTime(got[1]), "💡  - b");
    EXPECT_EQ(afterTime(got[2]), "💡  - c");
}

TEST_F(LoggerTest, PendingLinesAreWrittenWhenTheProcessExits) {
    QProcess helper;
    helper.start(QStringLiteral(KM_LOG_EXIT_HELPER), {dir.path()});
    // The helper flushes once a minute and this waits half of that at most, so the lines it finds
    // were written by the exit itself.
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    // The code the helper passes to std::exit: writing the pending lines must not change it.
    EXPECT_EQ(helper.exitCode(), 2);
    const auto got = lines(readFile(logPath()));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(afterTime(got[0]), "💡  - prima riga");
    EXPECT_EQ(afterTime(got[1]), "⛔  - seconda riga");
}

// A stop asked by a signal quits the loop: the lines buffered before it, and one logged after the
// loop, reach the file, and the process ends normally. A program that a script starts in the
// background has SIGINT ignored, and the script stops it with SIGTERM: the ignore stays, the stop
// works.
TEST_F(LoggerTest, PendingLinesAreWrittenWhenASignalStopsTheProcess) {
    struct Case {
        const char* name;
        std::vector<int> sent;  // one after the other; the last stops the process
        bool startedIgnoringSigint;
    };
    const Case cases[] = {
        {"SIGTERM", {SIGTERM}, false},
        {"SIGINT", {SIGINT}, false},
        {"SIGINT ignored from the start, then SIGTERM", {SIGINT, SIGTERM}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts without a log, so the lines counted below are its own.
        QFile::remove(logPath());
        QProcess helper;
        // Runs in the child between fork and exec, so it must be set before start(). An ignored
        // signal stays ignored across exec, where a handler would not survive.
        if (c.startedIgnoringSigint) helper.setChildProcessModifier([] { ::signal(SIGINT, SIG_IGN); });
        helper.start(QStringLiteral(KM_LOG_EXIT_HELPER), {dir.path(), QStringLiteral("--until-signal")});
        ASSERT_TRUE(helper.waitForStarted(30000));
        // The helper says this from inside its running loop, after its signal handling is
        // installed. A signal sent earlier would meet the default action and kill it with its
        // lines unwritten.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return helper.readAllStandardOutput().contains("pronto"); }, 30000));
        for (const int signal : c.sent) {
            // Each signal but the last leaves the process running, which the next one reaches.
            ASSERT_EQ(::kill(static_cast<pid_t>(helper.processId()), signal), 0);
            // Still running after 300 ms means that the ignored SIGINT did not stop it.
            if (signal != c.sent.back()) EXPECT_FALSE(helper.waitForFinished(300));
        }
        ASSERT_TRUE(helper.waitForFinished(30000));
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0);
        const auto got = lines(readFile(logPath()));
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(afterTime(got[0]), "💡  - prima riga");
        EXPECT_EQ(afterTime(got[1]), "⛔  - seconda riga");
        // Only the signal that stopped the process is named; with four lines in all, an ignored
        // SIGINT has left no line.
        EXPECT_EQ(afterTime(got[2]), "💡  - Signal " + std::to_string(c.sent.back()) + " received: quitting");
        EXPECT_EQ(afterTime(got[3]), "💡  - dopo il ciclo");
    }
}

TEST_F(LoggerTest, PendingLinesAreWrittenWhenTheLoggerIsReplaced) {
    settings.bufferedLogging = true;
    Logging::logger().printer().flushIntervalMs = 60'000;
    open();
    Logging::logger().i("in sospeso");
    // The flush interval is a minute, so the line can reach the file only through this reset.
    Logging::resetForTests();
    const auto got = lines(readFile(logPath()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(afterTime(got[0]), "💡  - in sospeso");
}

TEST_F(LoggerTest, SyslogClientOnlyForANumericServerWithTheSwitchOn) {
    struct Case {
        std::optional<std::string> server;
        bool syslogSwitch;
        bool expected;
    } cases[] = {
        {"127.0.0.1", true, true},
        {"::1", true, true},
        {"127.0.0.1", false, false},
        {"localhost", true, false},
        {std::string(), true, false},
        {std::nullopt, true, false},
        // Addresses that many hosts hear, or none.
        {"255.255.255.255", true, false},
        {"127.255.255.255", true, false},
        {"239.41.1.1", true, false},
        {"ff02::1", true, false},
        {"0.0.0.0", true, false},
        {"::", true, false},
    };
    for (const auto& c : cases) {
        Logging::resetForTests();
        // The callback refers to c, which lasts for this round only; the reset that opens the next
        // round, or the one in TearDown, comes before anything more is logged.
        Logging::logger().setSettingsSource([&] {
            LoggerSettings s;
            s.loggingServer = c.server;
            s.shopCode = "S\n01";
            return s;
        });
        QTemporaryDir d;
        Logging::logger().openFile(d.path().toStdString(), "monitor - ABC123", c.syslogSwitch);
        const km::SyslogUdpClient* client = Logging::logger().printer().syslogClient();
        EXPECT_EQ(client != nullptr, c.expected) << c.server.value_or("<none>") << " " << c.syslogSwitch;
        // A numeric address refused as no single host is said once; a name is not.
        Logging::logger().i("dopo");
        const bool refused =
            c.syslogSwitch && !c.expected && c.server && km::SyslogUdpClient::isNumericAddress(*c.server);
        const std::string text = readFile(QDir(d.path()).filePath("cv/cv_client.log"));
        // The first search wants the full notice, the later ones just "non usato", so a repetition
        // in other words would be counted too.
        std::size_t said = 0;
        for (auto at = text.find("non usato: non è l'indirizzo di un singolo host"); at != std::string::npos;
             at = text.find("non usato", at + 1))
            ++said;
        EXPECT_EQ(said, refused ? 1u : 0u) << text;
        if (refused) {
            EXPECT_NE(text.find("Server syslog " + *c.server + " non usato"), std::string::npos);
        }
        if (client) {
            // The server's shop code cannot start a syslog line of its own either.
            EXPECT_EQ(client->tags().host, "S\\n01");
            // The application tag is the second argument of openFile, carried over unchanged.
            EXPECT_EQ(client->tags().applicationTag, "monitor - ABC123");
            EXPECT_EQ(client->tags().processId, std::to_string(QCoreApplication::applicationPid()));
        }
    }
}

}  // namespace
