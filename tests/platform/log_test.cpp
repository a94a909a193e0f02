#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/log.hpp"

namespace fs = std::filesystem;
using namespace sivra;

namespace {

class LogFileTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        log::reset_for_tests();
        dir = fs::temp_directory_path() / ("sivra-log-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override {
        log::reset_for_tests();
        fs::remove_all(dir);
    }
    log::Config config() const { return {dir / "logs", "SIVRA by Tavrilume.log", 40000, false}; }
    std::string contents() const {
        std::ifstream in(dir / "logs" / "SIVRA by Tavrilume.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void write_file_of(std::size_t bytes) const {
        fs::create_directories(dir / "logs");
        std::ofstream out(dir / "logs" / "SIVRA by Tavrilume.log");
        out << std::string(bytes, 'x');
    }
};

} // namespace

TEST(LogFormat, LineHasBracketedUtcDateTimeTargetAndUpperCaseLevel) {
    // 2025-03-01 21:07:45 UTC
    EXPECT_EQ(log::format_line(1740863265, "tavrilume_sivra", log::Level::Info, "Tavrilume-Sivra starting up..."),
              "[2025-03-01][21:07:45][tavrilume_sivra][INFO] Tavrilume-Sivra starting up...");
    EXPECT_EQ(log::format_line(0, "tavrilume_sivra::platform", log::Level::Warn, "x"),
              "[1970-01-01][00:00:00][tavrilume_sivra::platform][WARN] x");
    EXPECT_EQ(log::format_line(0, "t", log::Level::Error, ""), "[1970-01-01][00:00:00][t][ERROR] ");
}

TEST(LogFormat, ControlCharactersInOutsideTextCannotStartANewLine) {
    const std::string line =
        log::format_line(0, "t", log::Level::Info, "Device 'a\n[1970-01-01][00:00:00][t][ERROR] forged\x07' not found");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find("a\\n[1970"), std::string::npos);
    EXPECT_NE(line.find("\\x07"), std::string::npos);
}

TEST_F(LogFileTest, RecordsBeforeInstallAndDebugRecordsAreDropped) {
    log::info("tavrilume_sivra", "before install");
    ASSERT_FALSE(log::install(config()).has_value());
    log::debug("tavrilume_sivra::platform", "[Platform] Thread QoS set to USER_INTERACTIVE (P-cores)");
    log::write(log::Level::Trace, "t", "trace");
    log::info("tavrilume_sivra", "after install");
    const std::string text = contents();
    EXPECT_EQ(text.find("before install"), std::string::npos);
    EXPECT_EQ(text.find("QoS"), std::string::npos);
    EXPECT_EQ(text.find("trace"), std::string::npos);
    EXPECT_NE(text.find("[tavrilume_sivra][INFO] after install\n"), std::string::npos);
}

TEST_F(LogFileTest, FileOverTheLimitAtStartIsReplacedAndOneUnderItIsAppendedTo) {
    struct Case {
        std::size_t existing;
        bool kept;
    };
    for (Case c : {Case{50000, false}, Case{39000, true}, Case{40000, true}}) {
        log::reset_for_tests();
        write_file_of(c.existing);
        ASSERT_FALSE(log::install(config()).has_value());
        log::info("tavrilume_sivra", "new run");
        const std::string text = contents();
        EXPECT_EQ(text.rfind("xxxx", 0) == 0, c.kept) << c.existing;
        EXPECT_EQ(text.size(), (c.kept ? c.existing : 0) + std::string("[0000-00-00][00:00:00][tavrilume_sivra][INFO] new run\n").size())
            << c.existing;
    }
}

TEST_F(LogFileTest, ARunThatGrowsPastTheLimitKeepsAppending) {
    ASSERT_FALSE(log::install(config()).has_value());
    const std::string chunk(1000, 'y');
    for (int i = 0; i < 50; ++i) log::info("t", "{}", chunk);
    EXPECT_GT(fs::file_size(dir / "logs" / "SIVRA by Tavrilume.log"), 50000u);
}

TEST_F(LogFileTest, SecondInstallIsRefusedAndUnwritableFolderIsAnError) {
    ASSERT_FALSE(log::install(config()).has_value());
    EXPECT_TRUE(log::install(config()).has_value());
    log::reset_for_tests();
    fs::create_directories(dir);
    std::ofstream(dir / "file") << "not a folder";
    auto bad = config();
    bad.folder = dir / "file" / "logs";
    auto error = log::install(bad);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("log folder"), std::string::npos);
    EXPECT_FALSE(log::installed());
}

TEST(LogFolder, FollowsXdgDataHome) {
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(log::default_folder("com.tavrilume.sivra"), fs::path("/tmp/xdg-test/com.tavrilume.sivra/logs"));
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/dj", 1);
    EXPECT_EQ(log::default_folder("com.tavrilume.sivra"), fs::path("/home/dj/.local/share/com.tavrilume.sivra/logs"));
}
