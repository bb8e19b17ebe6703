// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The real program binary, started as a user starts it, with a settings file.
#include "tests/common/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts the built program as a separate process and checks what it prints on stderr when its
// database connection fails. Each test writes an ini file, hands its path to runProgram and
// searches the text that comes back. One test has no server to connect to, the other logs in with
// a wrong password. Both also check that the configured password does not appear in the output.
extern char **environ;

namespace
{

struct ProgramRun {
    // Everything read from the program's stderr, in the order it came.
    std::string err;
    bool exited = false;
    // Stays -1 when the program had to be killed or was ended by a signal.
    int exitCode = -1;
};

// Starts the program with QUENMARROW_CONFIG=config and reads its stderr until `until`
// appears or a deadline passes; then ends it (its failure box would wait for a person).
ProgramRun runProgram(const std::string &config, const std::string &until)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 2);
    posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
    // Inherited QUENMARROW_CONFIG entries are dropped, so the child sees just the one added below.
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e)
        if (std::string(*e).rfind("QUENMARROW_CONFIG=", 0) != 0)
            envs.emplace_back(*e);
    envs.push_back("QUENMARROW_CONFIG=" + config);
    envs.push_back("QT_QPA_PLATFORM=offscreen");
    // These pointers lead into the strings of envs, so envs must be complete first: adding to it
    // later could move them.
    std::vector<char *> envp;
    for (auto &s : envs)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = TestDatabase::buildDir() + "/quenmarrow";
    char *argv[] = {exe.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()) != 0)
        throw std::runtime_error("cannot start " + exe);
    // The child has its own copy of the write end. If the parent kept this one open, read() would
    // never report end of file after the child exits.
    close(pipeFd[1]);

    ProgramRun run;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[4096];
    while (run.err.find(until) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipeFd[0], POLLIN, 0};
        // The 200 ms limit brings a silent child back to the deadline check.
        if (poll(&p, 1, 200) > 0) {
            ssize_t n = read(pipeFd[0], buf, sizeof buf);
            if (n <= 0)
                break;
            run.err.append(buf, static_cast<std::size_t>(n));
        }
    }
    int status = 0;
    // WNOHANG tells a program that has already ended from one still running, which is killed and
    // then waited for so that no zombie is left.
    if (waitpid(pid, &status, WNOHANG) == pid) {
        run.exited = true;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(pipeFd[0]);
    posix_spawn_file_actions_destroy(&fa);
    return run;
}

std::string writeConfig(const std::string &name, const std::string &text)
{
    std::string path = TestDatabase::buildDir() + "/" + name + ".ini";
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the path is returned.
    std::ofstream(path) << text;
    chmod(path.c_str(), 0600);
    return path;
}

int closedPort()
{
    // Port 1 on the loopback: nothing listens there.
    return 1;
}

} // namespace

TEST(Program, ServerDownPrintsTheFailureTextWithoutTheWindow)
{
    const std::string secret = "s3cret-Pw-91";
    std::string cfg = writeConfig(
        "e2e_down", "[Params]\nHostName=127.0.0.1\nPort=" + std::to_string(closedPort()) +
                        "\nDatabase=test\nPassword=" + secret + "\n");
    ProgramRun run = runProgram(cfg, "\r\n");
    std::regex expected("Exception EDatabaseError in module quenmarrow at [0-9A-F]{8}\\.\r\n"
                        "dbExpress Error: \\[0x0015\\]: Connection failed\r\nSQL Server Error: "
                        "[^\r]*\\.\r\n");
    EXPECT_TRUE(std::regex_search(run.err, expected)) << run.err;
    EXPECT_EQ(run.err.find(secret), std::string::npos);
}

TEST(Program, RefusedLoginNeverShowsThePassword)
{
    TestDatabase db("e2e_login");
    // Accounts belong to the whole server, not to one database, so the user may remain from an
    // earlier run.
    db.exec("CREATE USER IF NOT EXISTS 'qm_e2e'@'127.0.0.1' IDENTIFIED BY 'right-one'");
    const std::string secret = "Wr0ng-Pa55-e2e";
    std::string cfg = writeConfig(
        "e2e_login", "[Params]\nHostName=127.0.0.1\nPort=" + std::to_string(TestDatabase::port()) +
                         "\nDatabase=e2e_login\nUser_Name=qm_e2e\nPassword=" + secret + "\n");
    ProgramRun run = runProgram(cfg, "\r\n");
    // Shows that the login really was refused; without it, the password's absence would prove
    // little.
    EXPECT_NE(run.err.find("Access denied"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
}
