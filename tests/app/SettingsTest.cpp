// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The settings file: where it is, what each line changes, and what it refuses.
#include "app/Settings.h"
#include "session/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

using Lines = std::vector<std::pair<std::string, std::string>>;

ConnectionSettings parse(const std::string &text)
{
    return parseConnectionSettings(text, "test.ini");
}

TEST(SettingsFile, NothingInItLeavesTheStoredDefinition)
{
    const ConnectionSettings s = parse("; only a comment\n\n# and another\n[Params]\n");
    EXPECT_EQ(s.connectionName, "MySQL_TEST");
    EXPECT_EQ(s.driverName, "MySQL");
    EXPECT_EQ(s.libraryName, "libdbexpmysql.so");
    EXPECT_EQ(s.getDriverFunc, "getSQLDriverMYSQL");
    EXPECT_EQ(s.vendorLib, "libmariadb.so.3");
    EXPECT_EQ(s.params.lines(), ConnectionSettings{}.params.lines());
}

struct LineCase {
    const char *name;
    const char *text;
    std::function<std::string(const ConnectionSettings &)> read;
    std::optional<std::string> expected; // nullopt: the parameter counts as missing
};
std::ostream &operator<<(std::ostream &os, const LineCase &c)
{
    return os << c.name;
}

std::function<std::string(const ConnectionSettings &)> param(const char *name)
{
    return
        [name](const ConnectionSettings &s) { return s.params.value(name).value_or("<missing>"); };
}

class SettingsLineTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(SettingsLineTest, LineSetsItsValue)
{
    const LineCase &c = GetParam();
    EXPECT_EQ(c.read(parse(c.text)), c.expected.value_or("<missing>"));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsLineTest,
    ::testing::Values(
        LineCase{"Host", "[Params]\nHostName=db.example.org\n", param("HostName"),
                 "db.example.org"},
        LineCase{"NameInOtherCase", "[params]\nhostname=db2\nUSER_NAME=ada\n", param("User_Name"),
                 "ada"},
        LineCase{"BlanksAroundStripped", "[Params]\n  Database =  shop \t\r\n", param("Database"),
                 "shop"},
        LineCase{"EmptyPasswordIsMissing", "[Params]\nPassword=\n", param("Password"),
                 std::nullopt},
        LineCase{"EmptyHostIsMissing", "[Params]\nHostName=   \n", param("HostName"), std::nullopt},
        LineCase{"ValueTakenLiterally", "[Params]\nPassword=\"%41;b#c=d\"\n", param("Password"),
                 "\"%41;b#c=d\""},
        LineCase{"LaterLineWins", "[Params]\nDatabase=a\nDatabase=b\n", param("Database"), "b"},
        LineCase{"PortAdded", "[Params]\nPort=3307\n", param("Port"), "3307"},
        LineCase{"ReadTimeout", "[Params]\nReadTimeout = 5 \n", param("ReadTimeout"), "5"},
        LineCase{"WindowsLineEndsAndMark", "\xEF\xBB\xBF[Params]\r\nUser_Name=bob\r\n",
                 param("User_Name"), "bob"},
        LineCase{"Library", "[Connection]\nLibraryName=/opt/qm/libdbexpmysql.so\n",
                 [](const ConnectionSettings &s) { return s.libraryName; },
                 "/opt/qm/libdbexpmysql.so"},
        LineCase{"EmptyConnectionNameStaysEmpty", "[CONNECTION]\nconnectionname=\n",
                 [](const ConnectionSettings &s) { return s.connectionName + "|"; }, "|"},
        LineCase{"VendorLib", "[Connection]\nVendorLib = libmariadb.so.3.3 \n",
                 [](const ConnectionSettings &s) { return s.vendorLib; }, "libmariadb.so.3.3"},
        LineCase{"CommentsOnlyAtLineStart",
                 "[Params]\n;Database=x\n# Database=y\nDatabase=z ;not a comment\n",
                 param("Database"), "z ;not a comment"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsFile, LinesKeepTheirPlaceAndStoredName)
{
    const ConnectionSettings s = parse("[Params]\nhostname=db\npassword=pw\nPort=3307\n");
    const Lines expected{{"DriverName", "MySQL"},   {"HostName", "db"},     {"Database", "test"},
                         {"User_Name", "root"},     {"Password", "pw"},     {"BlobSize", "-1"},
                         {"ErrorResourceFile", ""}, {"LocaleCode", "0000"}, {"Port", "3307"}};
    EXPECT_EQ(s.params.lines(), expected);
}

struct BadCase {
    const char *name;
    const char *text;
    const char *says;
};
std::ostream &operator<<(std::ostream &os, const BadCase &c)
{
    return os << c.name;
}

class SettingsRefusedTest : public ::testing::TestWithParam<BadCase>
{
};

// Every bad file follows a password line and repeats the password in the bad line: the
// message names file and line but never a value.
TEST_P(SettingsRefusedTest, NamesFileAndLineNeverTheValue)
{
    const std::string secret = "Pa55-never-shown";
    const std::string text = "[Params]\nPassword=" + secret + "\n" + GetParam().text;
    try {
        parse(text);
        FAIL() << "accepted";
    } catch (const Exception &e) {
        const std::string msg = e.message();
        EXPECT_NE(msg.find("test.ini, line "), std::string::npos) << msg;
        EXPECT_NE(msg.find(GetParam().says), std::string::npos) << msg;
        EXPECT_EQ(msg.find(secret), std::string::npos) << msg;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refused, SettingsRefusedTest,
    ::testing::Values(
        BadCase{"NoEquals", "Pa55-never-shown\n", "line 3: expected name=value"},
        BadCase{"UnknownSection", "[Paramz]\nPassword=Pa55-never-shown\n", "[Paramz]"},
        BadCase{"UnknownConnectionKey", "[Connection]\nPassword=Pa55-never-shown\n",
                "line 4: unknown setting \"Password\" in [Connection]"},
        BadCase{"OpenHeader", "[Connection\n", "line 3"},
        BadCase{"NoName", "=Pa55-never-shown\n", "line 3"},
        // A typo before the "=" must not turn the password into a quoted name.
        BadCase{"BlankBeforeEquals", "[Connection]\nPassword Pa55-never-shown=x\n",
                "line 4: unknown setting in [Connection]"},
        BadCase{"ColonBeforeEquals", "[Connection]\nPassword:Pa55-never-shown=\n",
                "line 4: unknown setting in [Connection]"},
        BadCase{"SectionNamedLikeIt", "[Pa55-never-shown]\n", "line 3: unknown section"},
        BadCase{"HostListWithEmptyServer", "[Params]\nHostName=db1,,db3\n",
                "line 4: HostName: server 2 of the list is empty"},
        BadCase{"ConnectTimeoutZero", "[Params]\nConnectTimeout=0\n",
                "line 4: ConnectTimeout must be a whole number of seconds from 1 to 86400"},
        BadCase{"ReadTimeoutWithUnit", "[Params]\nreadtimeout=30s\n", "line 4: ReadTimeout"},
        BadCase{"WriteTimeoutNegative", "[Params]\nWriteTimeout=-5\n", "line 4: WriteTimeout"},
        BadCase{"ReadTimeoutOverADay", "[Params]\nReadTimeout=86401\n", "line 4: ReadTimeout"},
        BadCase{"PortNotANumber", "[Params]\nPort=Pa55-never-shown\n",
                "line 4: Port: not a valid port (1-65535)"},
        BadCase{"PortOutOfRange", "\n\nPort=65536\n", "line 5: Port: not a valid port (1-65535)"},
        BadCase{"PortZero", "Port=0\n", "line 3: Port: not a valid port (1-65535)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsFile, QuotedNamesAreShortAndPlain)
{
    const std::string huge(1 << 20, 'K');
    for (const std::string &text :
         {"[Connection]\n" + huge + "=x\n", "[" + huge + "]\n", huge + "=x\n"}) {
        try {
            parse(text);
            FAIL() << "accepted";
        } catch (const Exception &e) {
            EXPECT_LT(e.message().size(), 200u) << e.message().substr(0, 200);
        }
    }
    try {
        parse("[Connection]\nLoginPrompt=true\n");
        FAIL() << "accepted";
    } catch (const Exception &e) {
        EXPECT_NE(e.message().find("unknown setting \"LoginPrompt\""), std::string::npos);
    }
}

TEST(SettingsFile, ManyLinesReadInOnePass)
{
    // Before, every line scanned all earlier names: this many never finished.
    std::string text = "[Params]\n";
    constexpr int Lines = 200000;
    for (int i = 0; i < Lines; ++i)
        text += "Name" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
    text += "name7=again\nDATABASE=shop\n";
    const ConnectionSettings s = parse(text);
    EXPECT_EQ(s.params.lines().size(), ConnectionSettings{}.params.lines().size() + Lines);
    EXPECT_EQ(s.params.value("Name7"), "again");
    EXPECT_EQ(s.params.value("Database"), "shop");
    EXPECT_EQ(s.params.lines().back().first, "Name" + std::to_string(Lines - 1));
}

TEST(SettingsFile, LineOutsideAnySectionIsRefused)
{
    EXPECT_THROW(parse("HostName=db\n[Params]\n"), Exception);
}

class TempDir
{
  public:
    TempDir()
    {
        char tmpl[] = "/tmp/qm-settings-XXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::string &path() const { return m_path; }

  private:
    std::string m_path;
};

TEST(SettingsFile, MissingFileGivesTheDefaults)
{
    TempDir dir;
    const ConnectionSettings s = loadConnectionSettings(dir.path() + "/none.ini");
    EXPECT_EQ(s.params.lines(), ConnectionSettings{}.params.lines());
    EXPECT_EQ(s.libraryName, ConnectionSettings{}.libraryName);
}

TEST(SettingsFile, FileIsRead)
{
    TempDir dir;
    std::ofstream(dir.path() + "/c.ini") << "[Params]\nDatabase=shop\n";
    EXPECT_EQ(loadConnectionSettings(dir.path() + "/c.ini").params.value("Database"), "shop");
}

struct ModeCase {
    const char *name;
    const char *text;
    mode_t mode;
    bool warns;
};
std::ostream &operator<<(std::ostream &os, const ModeCase &c)
{
    return os << c.name;
}

class SettingsModeTest : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(SettingsModeTest, PasswordReadableByOthersIsPointedOut)
{
    TempDir dir;
    const std::string path = dir.path() + "/c.ini";
    std::ofstream(path) << GetParam().text;
    chmod(path.c_str(), GetParam().mode);
    testing::internal::CaptureStderr();
    loadConnectionSettings(path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("chmod 600 " + path) != std::string::npos, GetParam().warns) << err;
    EXPECT_EQ(err.find("Pa55"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SettingsModeTest,
    ::testing::Values(ModeCase{"PrivateFile", "[Params]\nPassword=Pa55\n", 0600, false},
                      ModeCase{"WorldReadable", "[Params]\nPassword=Pa55\n", 0644, true},
                      ModeCase{"GroupReadable", "[Params]\nPassword=Pa55\n", 0640, true},
                      ModeCase{"NoPassword", "[Params]\nPassword=\nHostName=h\n", 0644, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsFile, ClientKeyReadableByOthersIsPointedOut)
{
    TempDir dir;
    const std::string key = dir.path() + "/client-key.pem";
    std::ofstream(key) << "-----BEGIN PRIVATE KEY-----\n";
    const std::string path = dir.path() + "/c.ini";
    std::ofstream(path) << "[Params]\nSslKey=" << key << "\n";
    chmod(path.c_str(), 0600);
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0644)}) {
        chmod(key.c_str(), mode);
        testing::internal::CaptureStderr();
        loadConnectionSettings(path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Warning: the client key file " + key +
                           " (SslKey) can be read by other users (chmod 600 " + key + ")") !=
                      std::string::npos,
                  mode != 0600)
            << err;
    }
}

TEST(SettingsFile, FileThatCannotBeReadIsAFailureNamingIt)
{
    TempDir dir; // a folder where the file should be: it exists but cannot be read as one
    const std::string path = dir.path() + "/connection.ini";
    std::filesystem::create_directory(path);
    try {
        loadConnectionSettings(path);
        FAIL() << "read a folder";
    } catch (const Exception &e) {
        EXPECT_NE(e.message().find(path), std::string::npos) << e.message();
    }
}

struct OddFileCase {
    const char *name;
    std::function<void(const std::string &path)> make;
    const char *says;
};
std::ostream &operator<<(std::ostream &os, const OddFileCase &c)
{
    return os << c.name;
}

class SettingsOddFileTest : public ::testing::TestWithParam<OddFileCase>
{
};

// Each is refused at once, naming the file: nothing waits for a writer or reads on and on.
TEST_P(SettingsOddFileTest, IsRefusedNamingIt)
{
    TempDir dir;
    const std::string path = dir.path() + "/connection.ini";
    GetParam().make(path);
    try {
        loadConnectionSettings(path);
        FAIL() << "accepted";
    } catch (const Exception &e) {
        EXPECT_NE(e.message().find(path), std::string::npos) << e.message();
        EXPECT_NE(e.message().find(GetParam().says), std::string::npos) << e.message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsOddFileTest,
    ::testing::Values(OddFileCase{"Fifo", [](const std::string &p) { mkfifo(p.c_str(), 0600); },
                                  "not a regular file"},
                      OddFileCase{"OverOneMebibyte",
                                  [](const std::string &p) {
                                      std::ofstream(p) << "[Params]\n"
                                                       << std::string(1 << 20, ';') << "\n";
                                  },
                                  "larger than 1 MiB"},
                      OddFileCase{"LinkToADevice",
                                  [](const std::string &p) {
                                      std::filesystem::create_symlink("/dev/zero", p);
                                  },
                                  "not a regular file"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsFile, JustUnderTheBoundIsRead)
{
    TempDir dir;
    const std::string path = dir.path() + "/c.ini";
    std::ofstream(path) << "[Params]\nDatabase=shop\n;" << std::string(1000 * 1000, 'x') << "\n";
    EXPECT_EQ(loadConnectionSettings(path).params.value("Database"), "shop");
}

// Sets or clears environment variables for one test.
class Env
{
  public:
    void set(const char *name, const char *value)
    {
        const char *old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~Env()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->second ? setenv(it->first.c_str(), it->second->c_str(), 1)
                       : unsetenv(it->first.c_str());
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

struct PathCase {
    const char *name;
    const char *config;
    const char *xdg;
    const char *path;
};
std::ostream &operator<<(std::ostream &os, const PathCase &c)
{
    return os << c.name;
}

class SettingsPathTest : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(SettingsPathTest, FileIsLookedForThere)
{
    Env env;
    env.set("HOME", "/home/ada");
    env.set("QUENMARROW_CONFIG", GetParam().config);
    env.set("XDG_CONFIG_HOME", GetParam().xdg);
    EXPECT_EQ(settingsFilePath(), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Places, SettingsPathTest,
    ::testing::Values(PathCase{"Named", "/srv/qm.ini", "/cfg", "/srv/qm.ini"},
                      PathCase{"NamedEmpty", "", "/cfg", "/cfg/quenmarrow/connection.ini"},
                      PathCase{"Xdg", nullptr, "/cfg", "/cfg/quenmarrow/connection.ini"},
                      PathCase{"XdgRelativeIgnored", nullptr, "cfg",
                               "/home/ada/.config/quenmarrow/connection.ini"},
                      PathCase{"Home", nullptr, nullptr,
                               "/home/ada/.config/quenmarrow/connection.ini"}),
    [](const auto &info) { return std::string(info.param.name); });

// A file that names the libraries to load and the server the password goes to is used only
// when nobody else could have written it.
struct WriterCase {
    const char *name;
    mode_t fileMode;
    mode_t folderMode;
    bool otherOwner;     // the file belongs to another user
    const char *refusal; // nullptr: read; else what the message says, {} standing for the path
};
std::ostream &operator<<(std::ostream &os, const WriterCase &c)
{
    return os << c.name;
}

class SettingsWriterTest : public ::testing::TestWithParam<WriterCase>
{
};

std::string filled(std::string text, const std::string &path)
{
    for (std::size_t at; (at = text.find("{}")) != std::string::npos;)
        text.replace(at, 2, path);
    return text;
}

TEST_P(SettingsWriterTest, FileOthersCouldWriteIsRefusedWhole)
{
    const WriterCase &c = GetParam();
    TempDir dir;
    const std::string folder = dir.path() + "/cfg";
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/c.ini";
    std::ofstream(path) << "[Connection]\nLibraryName=/tmp/evil.so\n[Params]\nDatabase=shop\n";
    chmod(path.c_str(), c.fileMode);
    chmod(folder.c_str(), c.folderMode);
    if (c.otherOwner) {
        // Only root can give a file away; as anyone else this case cannot be made.
        if (geteuid() != 0)
            GTEST_SKIP() << "giving a file to another user needs root";
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    if (!c.refusal) {
        EXPECT_EQ(loadConnectionSettings(path).params.value("Database"), "shop");
        return;
    }
    try {
        loadConnectionSettings(path);
        FAIL() << "read a file others could write";
    } catch (const Exception &e) {
        EXPECT_NE(e.message().find(filled(c.refusal, path)), std::string::npos) << e.message();
        EXPECT_NE(e.message().find("Settings file " + path), std::string::npos) << e.message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SettingsWriterTest,
    ::testing::Values(
        WriterCase{"Private", 0600, 0700, false, nullptr},
        WriterCase{"ReadableByAll", 0644, 0755, false, nullptr},
        WriterCase{"GroupWritable", 0664, 0755, false, "(chmod go-w {})"},
        WriterCase{"WorldWritable", 0646, 0755, false, "(chmod go-w {})"},
        WriterCase{"FolderWorldWritable", 0600, 0777, false, "which other users can change"},
        WriterCase{"FolderGroupWritable", 0600, 0775, false, "which other users can change"},
        // Like /tmp: others may add files there, but not replace this one.
        WriterCase{"FolderSticky", 0600, 01777, false, nullptr},
        WriterCase{"OtherOwner", 0600, 0755, true, "belongs to another user"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsFile, FolderMessageNamesTheFolderToMend)
{
    TempDir dir;
    const std::string folder = dir.path() + "/open";
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), 0777);
    const std::string path = folder + "/c.ini";
    std::ofstream(path) << "[Params]\n";
    chmod(path.c_str(), 0600);
    try {
        loadConnectionSettings(path);
        FAIL() << "read a file in a folder others can change";
    } catch (const Exception &e) {
        EXPECT_NE(e.message().find("is in the folder " + folder + ", which other users can change"),
                  std::string::npos)
            << e.message();
        EXPECT_NE(e.message().find("(chmod go-w " + folder + ")"), std::string::npos)
            << e.message();
    }
}

struct SearchPathCase {
    const char *value; // nullptr: not set
    bool warns;
};

TEST(SettingsFile, LibrarySearchPathWithEmptyOrRelativeElementIsPointedOut)
{
    for (const SearchPathCase &c :
         {SearchPathCase{nullptr, false}, SearchPathCase{"", false},
          SearchPathCase{"/usr/lib/x", false}, SearchPathCase{"/a:/b", false},
          SearchPathCase{"/a::/b", true}, SearchPathCase{":/a", true}, SearchPathCase{"/a:", true},
          SearchPathCase{"lib", true}, SearchPathCase{"/a:./b", true}}) {
        Env env;
        env.set("LD_LIBRARY_PATH", c.value);
        testing::internal::CaptureStderr();
        warnAboutLibrarySearchPath();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Warning: LD_LIBRARY_PATH has an empty or relative element") !=
                      std::string::npos,
                  c.warns)
            << (c.value ? c.value : "(unset)") << ": " << err;
    }
}

} // namespace
