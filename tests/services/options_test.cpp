// Options, the written ldxconfig.ini, and the program run as a child process.

#include <sys/stat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "options.h"

namespace {

// Checks option parsing, the written config file and the built program run as a child. Parse puts
// a program name in front of the given strings and hands the resulting argc and argv to
// ParseStandinOptions, so a test lists just the arguments that matter. It takes the list by value
// because argv holds writable pointers into those strings. The config tests pass
// WriteProgramConfig a fixed address and port, while the process test learns the real ports from
// the child's stdout and looks for the same numbers in the file the child wrote.
bool Parse(std::vector<std::string> args, CStandinOptions& options, std::string* error = nullptr) {
    std::vector<char*> argv;
    static char program[] = "ldx-standin";
    argv.push_back(program);
    for (std::string& arg : args) argv.push_back(arg.data());
    return ParseStandinOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(StandinOptions, DefaultsAreLoopbackAndFreePorts) {
    CStandinOptions options;
    ASSERT_TRUE(Parse({}, options));
    EXPECT_EQ(options.listenHost, "127.0.0.1");
    // Port 0 asks the system for any free port at bind time, so the real number is known only once
    // the program listens.
    EXPECT_EQ(options.httpPort, 0);
    EXPECT_EQ(options.sntpPort, 0);
    EXPECT_NE(options.acceptedVersions.find("1.0.0.8"), std::string::npos);
    EXPECT_EQ(options.transportKey.size(), 8u);
    EXPECT_EQ(options.passwordKey.size(), 16u);
}

TEST(StandinOptions, ParsesEveryOption) {
    CStandinOptions options;
    // Both spellings are covered: a value as the next argument, and "--sntp-port=1234" in one. The
    // --listen value is split at the colon into host and port.
    ASSERT_TRUE(Parse({"--listen", "127.0.0.2:8080", "--db", ":memory:", "--data", "/d", "--sntp-port=1234",
                       "--write-config", "x.ini", "--accepted-versions", "1.0.0.9", "--transport-key", "ABCDEFGH",
                       "--password-key", "0123456789abcdef", "--slow-upload", "300000", "--slow-publish", "1500"},
                      options));
    EXPECT_EQ(options.listenHost, "127.0.0.2");
    EXPECT_EQ(options.httpPort, 8080);
    EXPECT_EQ(options.dbPath, ":memory:");
    EXPECT_EQ(options.dataDir, "/d");
    EXPECT_EQ(options.sntpPort, 1234);
    EXPECT_EQ(options.writeConfig, "x.ini");
    EXPECT_EQ(options.acceptedVersions, "1.0.0.9");
    EXPECT_EQ(options.transportKey, "ABCDEFGH");
    EXPECT_EQ(options.passwordKey, "0123456789abcdef");
    EXPECT_EQ(options.slowUploadRate, 300000u);
    EXPECT_EQ(options.slowPublishMs, 1500);
}

TEST(StandinOptions, RefusesBadValues) {
    // Each row should fail for one reason. "8080" has no host, 70000 does not fit a 16-bit port,
    // and the password key is 15 characters instead of 16. "ab cdefg" has the right length of 8,
    // so the space must be what refuses it. "--db" lacks its value, and " 5" has a leading space
    // that strtol-style parsing would skip.
    const std::vector<std::vector<std::string>> cases = {
        {"--listen", "8080"},         {"--listen", "127.0.0.1:70000"}, {"--listen", "127.0.0.1:x"},
        {"--sntp-port", "-1"},        {"--transport-key", "short"},    {"--password-key", "0123456789abcde"},
        {"--transport-key", "ab cdefg"}, {"--db"},                     {"--bogus", "1"},
        {"--slow-upload", "0"},       {"--slow-upload", "-5"},         {"--slow-upload", "12k"},
        {"--slow-publish", "0"},      {"--slow-publish", "600001"},    {"--slow-publish", " 5"},
    };
    for (const auto& args : cases) {
        // The "--db" row has a single element, so args[1] may be read only after the size check.
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        CStandinOptions options;
        std::string error;
        EXPECT_FALSE(Parse(args, options, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(StandinOptions, WrittenConfigPointsEverythingAtTheStandin) {
    std::string path = ::testing::TempDir() + "/ldxconfig-options-test.ini";
    CStandinOptions options;
    std::string error;
    // The address and SNTP port are passed separately because the options still hold port 0 here.
    // The keys in the file come from the default options.
    ASSERT_TRUE(WriteProgramConfig(path, options, "http://127.0.0.1:4567", 4568, &error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    // The text is compared whole, so section order, blank lines and the final newline count too.
    // sntp_host takes the bare host, without scheme or port; the port goes into sntp_port.
    const std::string expected =
        "[ldx]\nupload=http://127.0.0.1:4567/business/Qorvel?\npublish=http://127.0.0.1:4567/business/Qorvel?\n"
        "login=http://127.0.0.1:4567/login/zsLogin\nregister=http://127.0.0.1:4567/login/register.html\n\n"
        "[keys]\ntransport=Ldx17048\npassword=LdxPwdKey1704080\n\n"
        "[endpoints]\nsite=http://127.0.0.1:4567\nsite_secure=http://127.0.0.1:4567\n"
        "qq_login=http://127.0.0.1:4567\nqq_callback=http://127.0.0.1:4567/zk/ptLoginCallBack.html\n"
        "role_attr=http://127.0.0.1:4567\nhero_skin=http://127.0.0.1:4567\ngame_site=http://127.0.0.1:4567\n"
        "catalogue=http://127.0.0.1:4567\nlol_site=http://127.0.0.1:4567\nsntp_host=127.0.0.1\n"
        "sntp_servers=127.0.0.1,127.0.0.1,127.0.0.1,127.0.0.1\nsntp_port=4568\n";
    EXPECT_EQ(text.str(), expected);
}

// The written file holds the keys: its owner alone may read it, also when it
// was there before, readable by everyone.
TEST(StandinOptions, WrittenConfigIsReadableByItsOwnerOnly) {
    const std::string path = ::testing::TempDir() + "/ldxconfig-mode-test.ini";
    std::filesystem::remove(path);
    // The new-file round must come first, as it relies on the removal above. The second round
    // matters because the mode given to open() applies only when a file is created: an existing
    // file would stay at 0644 unless the writer changes it.
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over a file of mode 0644" : "new file");
        if (existed) {
            std::ofstream(path) << "old";
            // The mode is set explicitly, since the umask would otherwise decide what the old file
            // starts with.
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        }
        CStandinOptions options;
        std::string error;
        ASSERT_TRUE(WriteProgramConfig(path, options, "http://127.0.0.1:4567", 4568, &error)) << error;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // st_mode also carries the file type, which the mask drops before the comparison.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    std::filesystem::remove(path);
}

// The built program: one address line on stdout, a matching config file, and a
// clean exit on SIGTERM.
TEST(StandinProcess, PrintsItsAddressesAndStopsOnSigterm) {
    const std::string binary = std::string(LDX_BINARY_DIR) + "/ldx-standin";
    if (access(binary.c_str(), X_OK) != 0) GTEST_SKIP() << "build the ldx-standin target first: " << binary;
    const std::string config = ::testing::TempDir() + "/ldxconfig-process-test.ini";
    // With any earlier file gone, the config read below must come from this run.
    std::filesystem::remove(config);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's stdout becomes the pipe. Both original descriptors are then closed, so
        // descriptor 1 is its only hold on the write end.
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(binary.c_str(), binary.c_str(), "--db", ":memory:", "--write-config", config.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves out the exit handlers and stdio flushing
        // that the child inherited from the test process.
        _exit(127);
    }
    // While the parent holds a write end, read() never reports end of file, and the loop below
    // would hang if the child died without printing.
    close(out[1]);
    // Stop the child whatever happens below.
    struct Reaper {
        // A failed ASSERT returns from the test early, and this destructor then kills and reaps
        // the child. Setting pid to 0 disarms it.
        pid_t pid;
        int status = -1;
        ~Reaper() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{child};

    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::smatch match;
    // The whole line has to match. Group 1 is the HTTP port and group 2 the SNTP port.
    ASSERT_TRUE(std::regex_match(line, match,
                                 std::regex(R"(ldx-standin http=http://127\.0\.0\.1:(\d+) sntp=127\.0\.0\.1:(\d+))")))
        << line;

    // The file is read as soon as the line has arrived, so the program must write it before
    // printing its addresses.
    std::ifstream in(config);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("login=http://127.0.0.1:" + match[1].str() + "/login/zsLogin\n"), std::string::npos);
    EXPECT_NE(text.str().find("sntp_port=" + match[2].str() + "\n"), std::string::npos);
    std::filesystem::remove(config);

    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child is already reaped and its pid may be reused, so the destructor must not signal it.
    reaper.pid = 0;
    // This is false for a process that the signal itself ended, so the program has to catch
    // SIGTERM and exit on its own.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
