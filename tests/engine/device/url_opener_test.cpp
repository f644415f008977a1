// Which addresses leave the game, and how the launcher is started.
#include "engine/device/device.h"
#include "engine/log/log.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace ct {
namespace {
namespace fs = std::filesystem;

TEST(OpenUrl, OnlyWebAndMailAddressesAreOpenable) {
    // The scheme is compared without regard to case, and a web address needs something after the
    // slashes. A leading space or dash is refused, as a dash could make the launcher read the
    // address as an option. Control characters such as a line feed or 0x7f are refused anywhere.
    const std::pair<const char*, bool> cases[] = {
        {"https://candytubes.example/privacy", true},
        {"http://candytubes.example", true},
        {"HTTPS://CANDYTUBES.EXAMPLE", true},
        {"mailto:support@candytubes.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"ftp://candytubes.example", false},
        {"https://", false},
        {"", false},
        {" https://candytubes.example", false},
        {"-https://candytubes.example", false},
        {"https://candytubes.example/\n--help", false},
        {"https://candytubes.example/\x7f", false},
    };
    for (auto [url, ok] : cases) EXPECT_EQ(isOpenableUrl(url), ok) << url;
}

TEST(OpenUrl, TestModeRecordsAcceptedAddressesAndLogsRefusals) {
    DeviceConfig config;
    // Nothing is started in this mode, yet an accepted address still returns true and is recorded.
    config.launchUrls = false;
    Device device(config);
    std::uint64_t mark = 0;
    // Called only to set mark to the current place in the log, so that lines written by earlier
    // tests are not counted below.
    log::recent(UINT64_MAX, mark);

    EXPECT_FALSE(device.openUrl("file:///etc/passwd"));
    EXPECT_FALSE(device.openUrl("javascript:alert(1)"));
    EXPECT_TRUE(device.openUrl("https://candytubes.example/terms"));
    EXPECT_TRUE(device.openUrl("mailto:support@candytubes.example"));
    // Only the accepted addresses are listed, oldest first.
    EXPECT_EQ(device.openedUrls(), (std::deque<std::string>{"https://candytubes.example/terms",
                                                            "mailto:support@candytubes.example"}));

    std::uint64_t next = 0;
    const auto lines = log::recent(mark, next);
    const auto refusals = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("refused") != std::string::npos;
    });
    // One logged line for each of the two refused addresses, and none for the accepted ones.
    EXPECT_EQ(refusals, 2);

    for (int i = 0; i < 20; ++i) device.openUrl("https://candytubes.example/" + std::to_string(i));
    // With the two from above, 22 addresses were accepted. The list keeps 16 with the newest at
    // the back, so a long session cannot make it grow without end.
    EXPECT_EQ(device.openedUrls().size(), 16u);
    EXPECT_EQ(device.openedUrls().back(), "https://candytubes.example/19");
}

TEST(OpenUrl, LauncherGetsTheAddressAsOneArgumentWithoutAShell) {
    test::TempDir dir;
    const fs::path script = dir.path() / "launcher";
    const fs::path out = dir.path() / "argument";
    // The script writes its first argument, a bar and the number of arguments to the out file. The
    // stream closes at the end of the statement, which matters because Linux refuses to execute a
    // file that is open for writing.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > \"" << out.string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);

    DeviceConfig config;
    config.urlLauncher = script.string();
    Device device(config);
    // A shell would split this at the space, the semicolon and the ampersand, and would run the
    // touch command. The file that command creates would give the shell away.
    const std::string url = "https://x.example/?q=a b;c&d=$(touch " + (dir.path() / "pwned").string() + ")";
    ASSERT_TRUE(device.openUrl(url));
    EXPECT_EQ(device.openedUrls().back(), url);

    // openUrl never waits; the launcher finishes on its own and is collected without blocking.
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string got;
    // The script's redirection creates the file before printf fills it, so existing is not enough:
    // this rereads for about a second until there is text.
    for (int i = 0; i < 100 && got.empty(); ++i) {
        std::ifstream in(out);
        got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The whole address arrived unchanged, and the 1 says it was a single argument.
    EXPECT_EQ(got, url + "|1");
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
}

TEST(OpenUrl, FinishedLaunchersAreReapedAndAMissingLauncherIsReported) {
    // This launcher exits at once, so it soon becomes a child waiting to be collected.
    UrlOpener opener("true", true);
    ASSERT_TRUE(opener.open("https://candytubes.example"));
    // Polls for about 2.5 seconds at most, since the moment the child exits is not known. The
    // check afterwards fails if it was never collected.
    for (int i = 0; i < 500 && opener.running() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        opener.reapFinished();
    }
    EXPECT_EQ(opener.running(), 0u);

    UrlOpener missing("ct-no-such-launcher", true);
    // A launcher that cannot be found must show in the result of open itself, and leaves neither a
    // recorded address nor a running child behind.
    EXPECT_FALSE(missing.open("https://candytubes.example"));
    EXPECT_TRUE(missing.recentUrls().empty());
    EXPECT_EQ(missing.running(), 0u);
}

}  // namespace
}  // namespace ct
