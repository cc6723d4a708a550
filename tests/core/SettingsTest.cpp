// The one settings reader and writer, and the role password's rule and generator.
#include "platform/core/Settings.h"

#include "platform/core/Exceptions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>

using namespace zorva;

namespace {

TEST(Settings, FileRulesTrimBlanksSkipCommentsAndMatchAnyCase)
{
    const char* text = "# role_password=commented\n"
                       "   # role_password=indented comment\n"
                       "no equals sign here\n"
                       "\tRole_Password \t=  Abc123 \t\r\n"
                       "role_password=second\n"
                       "server_name = a=b \n"
                       "empty=\n";
    EXPECT_EQ(SettingInText(text, "role_password"), "Abc123");
    EXPECT_EQ(SettingInText(text, "SERVER_NAME"), "a=b");
    EXPECT_EQ(SettingInText(text, "empty"), "");
    EXPECT_EQ(SettingInText(text, "missing"), "");
    EXPECT_EQ(SettingInText("", "role_password"), "");
}

TEST(Settings, RolePasswordRule)
{
    for (const char* good : {"A", "abc", "R0LEPASSW0RD", "Z23456789012345678901234567890"})
        EXPECT_TRUE(IsValidRolePassword(good)) << good;
    for (const char* bad : {"", "1ABC", "AB C", "AB'C", "ABÇ", "A234567890123456789012345678901", " ABC"})
        EXPECT_FALSE(IsValidRolePassword(bad)) << bad;
}

// Found by the review of the foundation of 15/12/2026: about one first run in five failed, the
// generated password beginning with a digit.
TEST(Settings, GeneratedPasswordsAlwaysMeetTheRuleAndDiffer)
{
    std::set<std::string> seen;
    std::set<char> firsts;
    for (int i = 0; i < 20000; ++i) {
        const std::string password = GenerateRolePassword();
        ASSERT_TRUE(IsValidRolePassword(password)) << password;
        ASSERT_EQ(password.size(), 30u);
        firsts.insert(password[0]);
        seen.insert(password);
    }
    EXPECT_EQ(seen.size(), 20000u);
    EXPECT_EQ(firsts.size(), 26u); // every letter comes first sometimes, never a digit
}

// The environment variables the reader looks at, saved and put back.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_CONFIG_HOME", "ZORVA_ROLE_PASSWORD"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ASSERT_TRUE(dir_.isValid());
        ::setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8().constData(), 1);
        ::unsetenv("ZORVA_ROLE_PASSWORD");
    }
    void TearDown() override
    {
        for (const auto& [name, v] : saved_)
            v ? ::setenv(name.c_str(), v->c_str(), 1) : ::unsetenv(name.c_str());
    }
    std::string Read() const
    {
        std::ifstream file(SettingsFile());
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    QTemporaryDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SettingsStore, StoringCreatesAPrivateFileAndKeepsTheOtherLines)
{
    namespace fs = std::filesystem;
    EXPECT_EQ(SettingsFile(), (dir_.path() + "/config/zorva/zorva.conf").toStdString());
    EXPECT_EQ(Setting("role_password"), "");
    StoreSetting("role_password", "FIRST1");
    EXPECT_EQ(fs::status(SettingsFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(SettingsFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(Setting("role_password"), "FIRST1");

    std::ofstream(SettingsFile()) << "# mine\nserver_name = x \n  ROLE_PASSWORD = OLD\nuser_name=ana\n";
    StoreSetting("role_password", "NEW2");
    EXPECT_EQ(Read(), "# mine\nserver_name = x \nrole_password=NEW2\nuser_name=ana\n");
    EXPECT_EQ(Setting("user_name"), "ana");
    // The environment comes first.
    ::setenv("ZORVA_ROLE_PASSWORD", "FROMENV", 1);
    EXPECT_EQ(Setting("role_password"), "FROMENV");
}

// Found by the reliability probe: the reader blocked for ever on a FIFO, grew without bound on a link
// to /dev/zero, and a file it could not read passed for a missing one (sample-db then stored a new
// password over it). Each is now an error naming the file, and the file stays as it was.
TEST_F(SettingsStore, OnlyARegularFileOfModestSizeIsReadAndNothingElseIsReplaced)
{
    namespace fs = std::filesystem;
    const std::string file = SettingsFile();
    fs::create_directories(SettingsFolder());
    const struct {
        const char* what;
        std::function<void()> make;
        const char* error;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, "not a regular file"},
        {"folder", [&] { fs::create_directory(file); }, "not a regular file"},
        {"too large",
         [&] { std::ofstream(file) << "role_password=ABC\n"
                                   << std::string(kMaxSettingsFile, '#') << "\n"; },
         "larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto before = fs::symlink_status(file).type();
        for (const auto& run : {std::function<void()>([] { (void)Setting("role_password"); }),
                                std::function<void()>([] { StoreSetting("role_password", "NEW1"); })}) {
            try {
                run();
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
                EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
            }
        }
        EXPECT_EQ(fs::symlink_status(file).type(), before);
        fs::remove_all(file);
    }
}

TEST_F(SettingsStore, ByteOrderMarkAndCrLfAreReadAndAPasswordOthersCanReadIsWarnedOfOnce)
{
    namespace fs = std::filesystem;
    fs::create_directories(SettingsFolder());
    const std::string file = SettingsFile();
    std::ofstream(file) << "\xEF\xBB\xBFrole_password=BOM1\r\nuser_name=ana\r\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Setting("role_password"), "BOM1");
    EXPECT_EQ(Setting("user_name"), "ana");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // private: nothing to say

    // Storing keeps the key the mark stood before: no second role_password line.
    StoreSetting("role_password", "NEW2");
    EXPECT_EQ(Read(), "role_password=NEW2\nuser_name=ana\r\n");

    fs::permissions(file, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Setting("role_password"), "NEW2");
    EXPECT_EQ(Setting("user_name"), "ana");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "zorva: warning: " + file + " holds a password and others can read it (chmod 600 " +
                        file + ")\n");
}

} // namespace
