// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The password from the desktop's keyring: a private session bus with a real secret service
// (gnome-keyring, unlocked with a test password), and buses where no service answers.
#include "app/Keyring.h"
#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts the program against a real secret service, an empty bus address or a socket that never
// replies, and checks its exit code, windows and error text. PrivateKeyring runs a bus daemon and
// a keyring daemon as Child processes and points DBUS_SESSION_BUS_ADDRESS at that bus. The order
// counts: bus, address, keyring daemon, stored entry, then the program's run. paramsFor writes the
// settings, and leaving the password out of them is what sends the program to the keyring. Two
// tests also check that the keyring library was not loaded into the test process.
extern char **environ;

namespace
{

namespace fs = std::filesystem;

/// A child process, ended with SIGTERM when the object goes.
class Child
{
  public:
    // args is taken by value so that its strings can be changed and outlive the spawn call, as
    // argv only points into them. With stdinFd at -1 the child keeps this process's standard
    // input.
    Child(std::vector<std::string> args, int stdinFd = -1)
    {
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy made on descriptor 0 is not close-on-exec, so the child keeps its standard
        // input even when stdinFd itself closes at the exec.
        if (stdinFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
        // posix_spawnp returns an error number, not -1, and leaves the pid unspecified on failure.
        // Setting -1 makes started() false and the destructor idle.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        // This check must stay: kill with a pid of -1 would signal every process the user is
        // allowed to signal.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Waits until the child is really gone, so that the caller can delete the folder it
            // worked in; it also leaves no zombie behind.
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }

  private:
    pid_t m_pid = -1;
};

// A successful connection shows that something is listening, which the mere presence of the socket
// file would not.
bool canConnect(const std::string &socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socketPath.c_str());
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// The process id keeps tests that run side by side apart: "keyring" in process 4242 gives
// qm-keyring-4242. A folder left under the same name is removed first, so the result starts out
// empty.
fs::path freshDir(const std::string &name)
{
    // Short: a socket's path has a small limit.
    const fs::path dir =
        fs::temp_directory_path() / ("qm-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

/// A session bus of our own with gnome-keyring's secret service on it, its login keyring
/// created and unlocked with a test password; the process's session bus while it lives.
class PrivateKeyring
{
  public:
    PrivateKeyring()
        : m_dir(freshDir("keyring")), m_bus(startBus()),
          m_address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_dir / "bus").string()),
          m_keyring(startKeyring())
    {
    }
    // The keyring daemon goes first, while its bus still runs, then the bus, and the folder only
    // when neither uses it any more.
    ~PrivateKeyring()
    {
        m_keyring.reset();
        m_bus.reset();
        fs::remove_all(m_dir);
    }

    /// Stores secret under the attributes, as a user does with secret-tool; retries while
    /// the service is still coming up.
    bool store(const KeyringKey &key, const std::string &secret)
    {
        // These attributes identify the entry; storing again under the same ones replaces the
        // secret. The secret is not part of the command, since secret-tool reads it from standard
        // input.
        const std::string cmd = "secret-tool store --label='quenmarrow test' application quenmarrow"
                                " host '" +
                                key.host + "' port '" + key.port + "' user '" + key.user +
                                "' database '" + key.database + "' 2>/dev/null";
        // 200 attempts with 50 ms pauses allow about ten seconds, besides the time the commands
        // take.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (FILE *p = popen(cmd.c_str(), "w")) {
                // No line feed is added, because it would become part of the stored password.
                std::fputs(secret.c_str(), p);
                // pclose waits for the command and returns its exit status; 0 means the entry was
                // stored.
                if (pclose(p) == 0)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    std::unique_ptr<Child> startBus()
    {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the daemon reads it.
        std::ofstream(m_dir / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << (m_dir / "bus").string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        // With --nofork the daemon stays the process that was spawned, so Child ends the right
        // one.
        auto bus = std::make_unique<Child>(std::vector<std::string>{
            "dbus-daemon", "--nofork", "--config-file=" + (m_dir / "bus.conf").string()});
        // Waits up to 400 times 25 ms, ten seconds, for the bus to accept connections; the keyring
        // daemon started next needs it.
        for (int i = 0; i < 400 && !canConnect((m_dir / "bus").string()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return bus;
    }

    // Gives the daemon its own home, data and runtime folders, so the login keyring it creates is
    // not the user's. env replaces itself with the daemon, and --foreground keeps it there, so the
    // Child's pid is the daemon's own.
    std::unique_ptr<Child> startKeyring()
    {
        for (const char *sub : {"home", "data", "run"}) {
            fs::create_directories(m_dir / sub);
            chmod((m_dir / sub).c_str(), 0700);
        }
        int in[2];
        // Close-on-exec keeps the write end out of the daemon. If it inherited that end, its
        // standard input would never reach end of file.
        if (pipe2(in, O_CLOEXEC) != 0)
            return nullptr;
        // The unlock password comes on standard input.
        auto keyring = std::make_unique<Child>(
            std::vector<std::string>{"env", "HOME=" + (m_dir / "home").string(),
                                     "XDG_DATA_HOME=" + (m_dir / "data").string(),
                                     "XDG_RUNTIME_DIR=" + (m_dir / "run").string(),
                                     "gnome-keyring-daemon", "--foreground", "--unlock",
                                     "--components=secrets"},
            in[0]);
        close(in[0]);
        const std::string unlock = "test-keyring-password";
        if (write(in[1], unlock.data(), unlock.size()) < 0)
            ADD_FAILURE() << "cannot hand the keyring its password";
        // Closing the write end gives the daemon the end of file that marks the end of the
        // password.
        close(in[1]);
        return keyring;
    }

    // The declaration order is the start order: m_bus needs the folder, m_address must be set
    // before the keyring daemon inherits the environment, and m_keyring comes last. Reordering
    // these members would break the start.
    fs::path m_dir;
    std::unique_ptr<Child> m_bus;
    ScopedEnv m_address;
    std::unique_ptr<Child> m_keyring;
};

std::string paramsFor(const TestDatabase &db, const std::string &user, const std::string &password)
{
    std::string text =
        "[Params]\nHostName=127.0.0.1\nPort=" + std::to_string(TestDatabase::port()) +
        "\nDatabase=" + db.name() + "\nUser_Name=" + user + "\n";
    if (!password.empty())
        text += "Password=" + password + "\n";
    return text;
}

// The steps build on each other: no bus, an entry for another database, the right entry, a wrong
// entry beside a password in the file, a locked keyring, and finally no bus again.
TEST(Keyring, StoredPasswordLetsTheProgramStart)
{
    TestDatabase db("app_keyring");
    const std::string user = "qm_keyring";
    // Holds a semicolon and a quote, characters with a meaning in settings or SQL. The statement
    // below doubles the quote, so '' there is the single ' here.
    const std::string secret = "Kr-s3cret;'pw";
    db.exec("CREATE OR REPLACE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY 'Kr-s3cret;''pw'");
    db.exec("GRANT ALL ON `" + db.name() + "`.* TO '" + user + "'@'127.0.0.1'");

    {
        // Without a keyring the login is refused: the password is needed, and the refusal
        // says where it was looked for.
        ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        const ProgramRun out = runProgramWithText(paramsFor(db, user, ""), "app_keyring");
        EXPECT_EQ(out.rc, 1);
        EXPECT_NE(out.err.find("(using password: NO). The settings file has no password, and the "
                               "desktop's keyring could not be asked: no secret service runs on "
                               "the session bus."),
                  std::string::npos)
            << out.err;
    }

    // An optional, so that the test can end both daemons before its own end.
    std::optional<PrivateKeyring> keyring(std::in_place);
    const KeyringKey key{"127.0.0.1", std::to_string(TestDatabase::port()), user, db.name()};
    {
        // Another database's entry: the service is up, and has nothing under this key.
        ASSERT_TRUE(keyring->store({key.host, key.port, user, "other"}, secret));
        const ProgramRun out = runProgramWithText(paramsFor(db, user, ""), "app_keyring");
        EXPECT_EQ(out.rc, 1);
        EXPECT_NE(out.err.find("The settings file has no password, and the desktop's keyring "
                               "holds no password for host 127.0.0.1, port " +
                               key.port + ", user " + user + ", database " + db.name() + "."),
                  std::string::npos)
            << out.err;
    }
    ASSERT_TRUE(keyring->store(key, secret));
    const ProgramRun out = runProgramWithText(paramsFor(db, user, ""), "app_keyring");
    EXPECT_EQ(out.rc, 0) << out.err;
    EXPECT_TRUE(out.shown);
    EXPECT_TRUE(out.boxes.empty());
    // The password fetched from the keyring must not turn up in the error output.
    EXPECT_EQ(out.err.find(secret), std::string::npos);

    // A password in the file wins over the keyring's.
    ASSERT_TRUE(keyring->store(key, "not-the-password"));
    // The keyring now holds a wrong password, so this login can succeed only with the one from the
    // file.
    const ProgramRun fileWins = runProgramWithText(paramsFor(db, user, secret), "app_keyring");
    EXPECT_EQ(fileWins.rc, 0) << fileWins.err;
    EXPECT_TRUE(fileWins.shown);

    // Locked, with nobody to answer the unlock: said so, and nothing of the libraries' own.
    ASSERT_EQ(std::system("timeout 10 dbus-send --session --dest=org.freedesktop.secrets "
                          "--type=method_call /org/freedesktop/secrets "
                          "org.freedesktop.Secret.Service.Lock "
                          "array:objpath:/org/freedesktop/secrets/collection/login"),
              0);
    const ProgramRun locked = runProgramWithText(paramsFor(db, user, ""), "app_keyring");
    EXPECT_EQ(locked.rc, 1);
    EXPECT_NE(locked.err.find("The settings file has no password, and the desktop's keyring is "
                              "locked: its password for host 127.0.0.1, port " +
                              key.port + ", user " + user + ", database " + db.name() +
                              " was not handed out."),
              std::string::npos)
        << locked.err;
    EXPECT_EQ(locked.err.find("GLib"), std::string::npos) << locked.err;

    // The session bus going away (a restart, the session ending) must not end a program
    // that once asked the keyring: GLib's default would be SIGTERM to the whole process.
    keyring.reset();
    // Gives GLib time to notice the closed connection. A SIGTERM would end this process here, so
    // reaching the next line is the check itself.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    SUCCEED() << "still running after the bus went";
    db.exec("DROP USER '" + user + "'@'127.0.0.1'");
}

// RTLD_NOLOAD returns a handle only if the library is already in the process and does not load it.
// Such a handle adds a reference, which dlclose gives back.
bool keyringLibraryLoaded()
{
    void *handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Each test runs in a process of its own, so nothing before loaded the library.
TEST(Keyring, PasswordInTheFileLeavesTheKeyringUnloaded)
{
    TestDatabase db("app_keyring_unloaded");
    db.exec("CREATE OR REPLACE USER 'qm_unloaded'@'127.0.0.1' IDENTIFIED BY 'in-the-file'");
    db.exec("GRANT ALL ON `" + db.name() + "`.* TO 'qm_unloaded'@'127.0.0.1'");
    const ProgramRun out =
        runProgramWithText(paramsFor(db, "qm_unloaded", "in-the-file"), db.name());
    EXPECT_EQ(out.rc, 0) << out.err;
    // This looks at the test's own process, so it relies on runProgramWithText running the program
    // inside it.
    EXPECT_FALSE(keyringLibraryLoaded());
    db.exec("DROP USER 'qm_unloaded'@'127.0.0.1'");
}

// With no session bus, nothing is started to find one: no bus, no keyring daemon, nothing
// written under the home folder.
TEST(Keyring, NoSessionBusStartsNothing)
{
    const fs::path dir = freshDir("nosession");
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "run");
    chmod((dir / "run").c_str(), 0700);
    // The variable has to be absent here, not set to another value, so it is removed and put back
    // by hand. The value is copied because the pointer from getenv need not stay valid once the
    // environment changes.
    const char *saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> address =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    {
        ScopedEnv home("HOME", (dir / "home").string());
        ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
        TestDatabase db("app_keyring_nobus");
        // No account is created for qm_nobody, so the login is refused and the message has to say
        // what came of asking the keyring.
        const ProgramRun out = runProgramWithText(paramsFor(db, "qm_nobody", ""), db.name());
        EXPECT_EQ(out.rc, 1);
        EXPECT_NE(out.err.find("keyring could not be asked: no secret service runs on the "
                               "session bus"),
                  std::string::npos)
            << out.err;
    }
    if (address)
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    EXPECT_FALSE(keyringLibraryLoaded());
    // Both folders started out empty and were the program's home and runtime folders, so a daemon
    // or a bus started on the way would have left files here.
    EXPECT_TRUE(fs::is_empty(dir / "home"));
    EXPECT_TRUE(fs::is_empty(dir / "run"));
    fs::remove_all(dir);
}

struct NoServiceCase {
    const char *name;
    bool silentListener; // a bus address that accepts and never answers
};

std::ostream &operator<<(std::ostream &os, const NoServiceCase &c)
{
    return os << c.name;
}

class KeyringWithoutService : public ::testing::TestWithParam<NoServiceCase>
{
};

TEST_P(KeyringWithoutService, StartGoesOnWithoutAPassword)
{
    const fs::path dir = freshDir("nobus");
    const std::string socketPath = (dir / "bus").string();
    int listener = -1;
    if (GetParam().silentListener) {
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socketPath.c_str());
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        // Nothing calls accept, and nothing has to: the kernel completes connections up to the
        // backlog of 8. The client connects and then waits for a reply that never comes.
        ASSERT_EQ(listen(listener, 8), 0);
    }
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath);
    const std::string name = std::string("app_keyring_") + GetParam().name;
    TestDatabase db(name);
    // This login works without a password, so a keyring that cannot be asked must not stop the
    // start.
    const ProgramRun out = runProgramWithText(paramsFor(db, "root", ""), name);
    EXPECT_EQ(out.rc, 0) << out.err;
    EXPECT_TRUE(out.shown);
    if (GetParam().silentListener) {
        EXPECT_NE(out.err.find("secret service did not answer"), std::string::npos) << out.err;
    }
    EXPECT_EQ(out.err.find("GLib"), std::string::npos) << out.err;
    if (listener >= 0)
        close(listener);
    fs::remove_all(dir);
}

// The names become part of the test names and of the database names, such as app_keyring_NoBus,
// which keeps the two cases apart.
INSTANTIATE_TEST_SUITE_P(Buses, KeyringWithoutService,
                         ::testing::Values(NoServiceCase{"NoBus", false},
                                           NoServiceCase{"BusNeverAnswers", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
