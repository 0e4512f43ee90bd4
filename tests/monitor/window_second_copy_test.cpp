// The real kitchen monitor started a second time on the work folder of the one running: the second
// copy says so in an alert and ends once it is closed, and the first one's files stay as they were.
#include <QCryptographicHash>

#include "monitor/real_window.h"

namespace {

// The files of the work folder: their names and contents.
std::map<QString, QByteArray> filesIn(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(f.filePath());
        files[f.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    return files;
}

}  // namespace

TEST_F(WindowRoad, ASecondCopyOnTheSameWorkFolderSaysSoAndEndsLeavingTheFirstOnesFilesAlone) {
    pinAsked = false;
    ASSERT_TRUE(toHome(1, 100)) << "the first copy on its home screen";
    const QString folder = home.filePath("Documents/cv");
    const auto before = filesIn(folder);
    ASSERT_TRUE(before.contains("cv_monitor.lock")) << "the first copy holds its folder";
    ASSERT_TRUE(before.contains("cv_operators.cfg")) << "the first copy's files";

    QProcess second;
    second.setProcessEnvironment(monitor.processEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(KM_MONITOR_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    // Its alert, the only panel of the dialogs' colour, with its one button in the primary colour.
    QRect panel, ok;
    auto alert = screen.waitFor([&](const QImage& s) {
        panel = around(patches(s, km::Theme::dialogSurface(), 200));
        if (panel.isNull()) return false;
        ok = around(sized(patches(s, km::Theme::primary(), 20, panel), {20, 20}, {400, 80}));
        return !ok.isNull();
    });
    ASSERT_TRUE(alert) << "the second copy's alert";
    keep(*alert, "second-copy");
    EXPECT_EQ(second.state(), QProcess::Running) << "it waits for the alert to be closed";
    screen.tap(ok.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 3) << second.readAll().toStdString();

    // The first copy's files as they were, and the first copy still running.
    const auto after = filesIn(folder);
    for (const auto& [name, content] : before) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(after.contains(name));
        // The log of the first copy goes on growing; nothing else writes in it.
        if (name == "cv_client.log")
            EXPECT_TRUE(after.at(name).startsWith(content));
        else
            EXPECT_EQ(after.at(name), content);
    }
    EXPECT_EQ(monitor.state(), QProcess::Running);
}
