// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Encrypted sessions: each SslMode against a server that offers TLS, one that demands it and
// one without it; certificates checked against the right and a wrong authority and host.
#include "session/Exceptions.h"
#include "session/SQLConnection.h"
#include "tests/common/TestServer.h"
#include "tests/tls/FakeServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{

// Each value stands for one prepared server directory, from which serverDir, serverPort and
// authority derive paths and the port.
enum class Server { Offers, Requires, Lacks };

// The environment variable replaces the directory of the TLS-offering server only; the other two
// always come from the build directory. A variable that is set but empty counts as unset, because
// an empty path would turn "/port" into a file in the root directory.
std::string serverDir(Server server)
{
    const std::string build = TestDatabase::buildDir();
    switch (server) {
    case Server::Offers:
        if (const char *dir = std::getenv("QUENMARROW_TEST_DB"); dir && *dir)
            return dir;
        return build + "/testdb";
    case Server::Requires:
        return build + "/testdb-tls-required";
    case Server::Lacks:
        return build + "/testdb-tls-none";
    }
    // Reached only by a value outside the enumeration; the switch returns for each named one.
    return {};
}

// Reads the first number in the server's port file. If the file is missing or does not start with
// a number the result is 0, so the trouble shows up later as a failed connection and not here.
int serverPort(Server server)
{
    std::ifstream in(serverDir(server) + "/port");
    int port = 0;
    in >> port;
    return port;
}

// Only builds the path, without checking that the file exists. The tests put it in place of "<ca>"
// in their parameter lines.
std::string authority(Server server)
{
    return serverDir(server) + "/tls/ca.pem";
}

/// Forwards every connection made to 127.0.0.2 to the server on 127.0.0.1: the same
/// server under a host name its certificate does not carry.
class Relay
{
  public:
    // Binds, listens and learns the port before the thread starts, so port() is valid as soon as
    // the constructor returns and serve() never sees a half-set object.
    explicit Relay(int targetPort) : m_target(targetPort)
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port stays 0 and the kernel picks a free one; tests running at the same
        // time do not compete for a fixed port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            listen(m_listener, 8) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.2");
        // Reads back the port the kernel chose. It arrives in network byte order, hence ntohs.
        socklen_t len = sizeof a;
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // A client that connects before the thread first polls is not lost: the socket already
        // listens, so the connection waits in the backlog.
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: raise the flag, wait for the thread, then close the listener. Closing
    // first would leave the thread polling a descriptor that is gone or already reused.
    ~Relay()
    {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    int port() const { return m_port; }

  private:
    // Runs on the relay's thread. For each client it opens a fresh connection to the target and
    // hands both to pump(), which returns when the session ends; a further client waits in the
    // backlog until then.
    void serve()
    {
        while (!m_stop) {
            // The 50 ms limit lets the loop look at m_stop even when no client comes. A timeout
            // and a failed poll are treated alike: go round again.
            pollfd p{m_listener, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // If the target cannot be reached, pump() is skipped and both sockets are closed, so
            // the client sees its connection dropped.
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(m_target));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                pump(client, server);
            close(server);
            close(client);
        }
    }
    // One session at a time is all the tests need.
    void pump(int a, int b)
    {
        char buffer[16384];
        // Copies bytes in both directions without looking at them, so a TLS handshake passes
        // through unchanged and the client gets the target server's own certificate.
        while (!m_stop) {
            // The two entries mirror each other: what is read from p[i] is written to p[1 - i], so
            // i = 0 carries client to server and i = 1 server to client.
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                // A hang-up or error must also lead to read(), which then reports the end of the
                // session. Testing POLLIN alone could leave poll() returning at once, over and
                // over, for a closed peer.
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
                // The test for n <= 0 comes first because a negative n cast to size_t would become
                // a huge length. End of data, a read error and an incomplete write all end the
                // session.
                if (n <= 0 || write(p[1 - i].fd, buffer, static_cast<std::size_t>(n)) != n)
                    return;
            }
        }
    }

    int m_target;
    int m_listener = -1;
    int m_port = 0;
    // Atomic because the destructor sets it on the test's thread while serve() and pump() read it
    // on the relay's.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

/// The cipher of the connection's own session ("" for plain text).
std::string sessionCipher(TSQLConnection &connection)
{
    // The server answers with one row of name and value, so the cipher is in column 1. No row and
    // a null value both count as plain text.
    CollectingSink sink;
    connection.query("SHOW SESSION STATUS LIKE 'Ssl_cipher'", sink);
    return sink.rows.empty() ? "" : sink.rows[0].at(1).value_or("");
}

// Settings for a root login over TCP to the given server. The caller's lines are set after the
// defaults. Placeholders such as "<ca>" are not replaced here; whoever uses them must do that
// first.
ConnectionSettings settingsFor(Server server, const Params &tlsLines)
{
    ConnectionSettings s;
    s.libraryName = TestDatabase::buildDir() + "/libdbexpmysql.so";
    // Also the name that verify_identity compares with the certificate, which is why the Relay
    // cases change it to 127.0.0.2.
    s.params.set("HostName", "127.0.0.1");
    s.params.set("Port", std::to_string(serverPort(server)));
    s.params.set("Database", "test");
    s.params.set("User_Name", "root");
    for (const auto &[name, value] : tlsLines.lines())
        s.params.set(name, value);
    return s;
}

// Encrypted and Plain both mean that open() succeeds, told apart by the session's cipher; Refused
// means that it throws EDatabaseError.
enum class Expect { Encrypted, Plain, Refused };

// An aggregate filled by position in the table below, so a new field or a changed order affects
// each entry.
struct ModeCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    Server server;
    Params lines;          // SslMode and friends; "<ca>" stands for the server's authority
    bool viaOtherHostName; // reach the server as 127.0.0.2
    Expect expect;
    // Searched for as a substring, so a case can leave out the parts of a message that vary, such
    // as the path of the authority file. Not read unless the case expects Refused.
    const char *messagePart; // for Refused: what the message must say
};

// GoogleTest uses this to print the parameter; without it a failure would show the raw bytes of
// the structure.
std::ostream &operator<<(std::ostream &os, const ModeCase &c)
{
    return os << c.name;
}

// Holds no state; it only ties the parameter type to the test body and the table of cases.
class TlsModes : public ::testing::TestWithParam<ModeCase>
{
};

// One file shared by the tests of both suites, also when they run in separate processes. It is
// left in the build directory and reused by the next run.
const std::string OtherAuthority = TestDatabase::buildDir() + "/tls-test-other-ca.pem";

// An authority that signed nothing the servers hold.
void makeOtherAuthority()
{
    if (std::filesystem::exists(OtherAuthority))
        return;
    // The process id keeps parallel processes from writing to each other's unfinished files.
    const std::string key = OtherAuthority + ".key." + std::to_string(getpid());
    const std::string tmp = OtherAuthority + "." + std::to_string(getpid());
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 30 "
                            "-subj '/CN=quenmarrow other authority' -keyout '" +
                            key + "' -out '" + tmp + "' >/dev/null 2>&1";
    // An ASSERT leaves only this function, not the calling test, and needs a function that returns
    // void.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Both names are in the same directory, so the rename replaces the target in one step. If two
    // processes get here together the later file wins, and either serves: neither authority signed
    // a server's certificate.
    std::filesystem::rename(tmp, OtherAuthority); // whole, for tests running in parallel
    // The key is needed only to sign the authority's own certificate; nothing else is issued with
    // it.
    std::filesystem::remove(key);
}

TEST_P(TlsModes, ConnectOrRefuse)
{
    const ModeCase &c = GetParam();
    makeOtherAuthority();
    Params lines;
    // Placeholders are replaced at run time because the path depends on the case's server. With
    // Server::Requires, "<ca>" becomes the build directory followed by
    // "/testdb-tls-required/tls/ca.pem"; a value that is no placeholder passes unchanged.
    for (const auto &[name, value] : c.lines.lines())
        lines.set(name, value == "<ca>"      ? authority(c.server)
                        : value == "<other>" ? OtherAuthority
                                             : value);
    TSQLConnection connection;
    connection.settings() = settingsFor(c.server, lines);
    // Declared after the connection and so destroyed before it. That does not hang on a session
    // still open, since pump() checks m_stop at least every 50 ms while idle.
    std::optional<Relay> relay;
    if (c.viaOtherHostName) {
        // Built in place because the relay's thread holds its address: a Relay cannot be copied or
        // moved.
        relay.emplace(serverPort(c.server));
        connection.settings().params.set("HostName", "127.0.0.2");
        connection.settings().params.set("Port", std::to_string(relay->port()));
    }

    // Only EDatabaseError counts as a refusal; another exception escapes and fails the test. The
    // connection must also report itself closed afterwards, so a refusal leaves no half-open
    // session.
    if (c.expect == Expect::Refused) {
        try {
            connection.open();
            FAIL() << "connected";
        } catch (const EDatabaseError &e) {
            EXPECT_NE(e.message().find(c.messagePart), std::string::npos) << e.message();
        }
        EXPECT_FALSE(connection.isOpen());
        return;
    }
    // An ASSERT, since the cipher query below needs an open session.
    ASSERT_NO_THROW(connection.open());
    // Asks the server about this very session, so the test judges the encryption in force and not
    // the mode that was requested.
    const std::string cipher = sessionCipher(connection);
    if (c.expect == Expect::Encrypted)
        EXPECT_FALSE(cipher.empty());
    else
        EXPECT_EQ(cipher, "");
}

// The lambda at the end yields names such as Modes/TlsModes.ConnectOrRefuse/VerifyCa. Several
// cases work as pairs: empty settings give an encrypted session where TLS is offered and a plain
// one where it is lacking, and through the relay verify_ca connects while verify_identity is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Modes, TlsModes,
    ::testing::Values(
        // A server that offers TLS.
        ModeCase{"NothingSetIsEncrypted", Server::Offers, {}, false, Expect::Encrypted, ""},
        ModeCase{"Disabled", Server::Offers, {{"SslMode", "disabled"}}, false, Expect::Plain, ""},
        ModeCase{
            "Preferred", Server::Offers, {{"SslMode", "preferred"}}, false, Expect::Encrypted, ""},
        ModeCase{"ModeInAnyCase",
                 Server::Offers,
                 {{"SslMode", "REQUIRED"}},
                 false,
                 Expect::Encrypted,
                 ""},
        ModeCase{"VerifyCa",
                 Server::Offers,
                 {{"SslMode", "verify_ca"}, {"SslCa", "<ca>"}},
                 false,
                 Expect::Encrypted,
                 ""},
        ModeCase{"VerifyIdentity",
                 Server::Offers,
                 {{"SslMode", "verify_identity"}, {"SslCa", "<ca>"}},
                 false,
                 Expect::Encrypted,
                 ""},
        ModeCase{"VerifyCaWrongAuthority",
                 Server::Offers,
                 {{"SslMode", "verify_ca"}, {"SslCa", "<other>"}},
                 false,
                 Expect::Refused,
                 "The server's certificate does not verify against the authorities in "},
        ModeCase{"VerifyIdentityWrongAuthority",
                 Server::Offers,
                 {{"SslMode", "verify_identity"}, {"SslCa", "<other>"}},
                 false,
                 Expect::Refused,
                 "The server's certificate does not verify against the authorities in "},
        ModeCase{"VerifyCaSystemAuthoritiesDoNotKnowIt",
                 Server::Offers,
                 {{"SslMode", "verify_ca"}},
                 false,
                 Expect::Refused,
                 "SslMode=verify_ca"},
        ModeCase{"VerifyCaIgnoresTheHostName",
                 Server::Offers,
                 {{"SslMode", "verify_ca"}, {"SslCa", "<ca>"}},
                 true,
                 Expect::Encrypted,
                 ""},
        ModeCase{"VerifyIdentityWrongHostName",
                 Server::Offers,
                 {{"SslMode", "verify_identity"}, {"SslCa", "<ca>"}},
                 true,
                 Expect::Refused,
                 "The server's certificate is not valid for the host name 127.0.0.2 "
                 "(SslMode=verify_identity)"},
        ModeCase{"UnknownMode",
                 Server::Offers,
                 {{"SslMode", "on"}},
                 false,
                 Expect::Refused,
                 "Invalid SslMode: on (use disabled, preferred, required, verify_ca or "
                 "verify_identity)"},
        ModeCase{"MissingAuthorityFile",
                 Server::Offers,
                 {{"SslMode", "verify_ca"}, {"SslCa", "/nonexistent/ca.pem"}},
                 false,
                 Expect::Refused,
                 "Cannot read the SslCa file /nonexistent/ca.pem: No such file or directory"},
        ModeCase{"KeyIsAFolder",
                 Server::Offers,
                 {{"SslCert", "<ca>"}, {"SslKey", "/tmp"}},
                 false,
                 Expect::Refused,
                 "Cannot read the SslKey file /tmp: Is a directory"},
        // A server that accepts only encrypted sessions.
        ModeCase{"DisabledAgainstRequiredSaysWhy",
                 Server::Requires,
                 {{"SslMode", "disabled"}},
                 false,
                 Expect::Refused,
                 "(or the server accepts only encrypted connections (TLS), and SslMode is "
                 "disabled)"},
        ModeCase{"PreferredAgainstRequired", Server::Requires, {}, false, Expect::Encrypted, ""},
        ModeCase{"VerifyIdentityAgainstRequired",
                 Server::Requires,
                 {{"SslMode", "verify_identity"}, {"SslCa", "<ca>"}},
                 false,
                 Expect::Encrypted,
                 ""},
        // A server without TLS.
        ModeCase{"PreferredFallsBackToPlain", Server::Lacks, {}, false, Expect::Plain, ""},
        ModeCase{"RequiredRefusesPlain",
                 Server::Lacks,
                 {{"SslMode", "required"}},
                 false,
                 Expect::Refused,
                 "The server does not offer encrypted connections (TLS), which "
                 "SslMode=required requires"},
        ModeCase{"VerifyCaRefusesPlain",
                 Server::Lacks,
                 {{"SslMode", "verify_ca"}, {"SslCa", "<ca>"}},
                 false,
                 Expect::Refused,
                 "The server does not offer encrypted connections (TLS), which "
                 "SslMode=verify_ca requires"},
        ModeCase{"VerifyIdentityRefusesPlain",
                 Server::Lacks,
                 {{"SslMode", "verify_identity"}, {"SslCa", "<ca>"}},
                 false,
                 Expect::Refused,
                 "The server does not offer encrypted connections (TLS), which "
                 "SslMode=verify_identity requires"}),
    [](const auto &info) { return std::string(info.param.name); });

// One row of the table for HostilePeer: how the peer behaves, how the program is set up, and how
// much the peer may learn from it.
struct HostileCase {
    const char *name;
    bool offerTls;
    const char *switchTo; // the login method the peer asks for ("old": the pre-4.1 one)
    // Set after the common settings; "<ca>" and "<other>" are replaced as in TlsModes.
    Params lines;
    // Ordered from least to most. Nothing: refused before any login data is sent. LoginOnly: the
    // first login packet goes out, but no reply to the method request. Password: the password
    // itself arrives, and only here may open() succeed.
    enum { Nothing, LoginOnly, Password } leaves; // what may reach the peer
    // An empty string is found in each message, so a case with "" accepts whatever error open()
    // throws.
    const char *messagePart;
};

std::ostream &operator<<(std::ostream &os, const HostileCase &c)
{
    return os << c.name;
}

class HostilePeer : public ::testing::TestWithParam<HostileCase>
{
};

// A peer that offers no TLS, or TLS with a certificate nobody checked, and asks for a method
// that would give the password away: what it gets from the program.
TEST_P(HostilePeer, GetsNoMoreThanTheSettingsAllow)
{
    const HostileCase &c = GetParam();
    makeOtherAuthority();
    const std::string tls = serverDir(Server::Offers) + "/tls/";
    FakeServer::Options options;
    options.offerTls = c.offerTls;
    options.certFile = tls + "server.pem";
    options.keyFile = tls + "server-key.pem";
    options.switchTo = c.switchTo;
    FakeServer peer(options);
    TSQLConnection connection;
    connection.settings() = settingsFor(Server::Offers, {});
    // Replaces the real server's port, so the program talks to the peer while the host name stays
    // 127.0.0.1.
    connection.settings().params.set("Port", std::to_string(peer.port()));
    connection.settings().params.set("User_Name", "qm_victim");
    // Distinctive enough that finding it among the received bytes cannot be chance.
    const std::string password = "Peer-must-not-see-7319";
    connection.settings().params.set("Password", password);
    for (const auto &[name, value] : c.lines.lines())
        connection.settings().params.set(name, value == "<ca>"      ? authority(Server::Offers)
                                               : value == "<other>" ? OtherAuthority
                                                                    : value);
    // For a Password case both outcomes are accepted, a login or an error, because what counts is
    // what the peer received. In the other cases a successful open() is a failure.
    try {
        connection.open();
        if (c.leaves != HostileCase::Password)
            ADD_FAILURE() << "connected";
    } catch (const EDatabaseError &e) {
        EXPECT_NE(e.message().find(c.messagePart), std::string::npos) << e.message();
    }
    // These bytes leave out the TLS negotiation and are readable text under TLS:
    // VerifyCaWrongAuthority expects none although a certificate was presented, and
    // VerifiedNameMayHaveClearText looks for the plain password.
    const std::string got = peer.received();
    switch (c.leaves) {
    case HostileCase::Nothing:
        EXPECT_EQ(got, "");
        break;
    case HostileCase::LoginOnly: {
        // The first answer names the user; nothing follows the peer's request.
        ASSERT_GE(got.size(), 4u);
        // Size of the first packet: a 4-byte header plus the payload length, whose low bytes come
        // first. Bytes 0x50 and 0x01 give 80 + 256 = 336, so 340 in all. The third length byte is
        // left out, which holds for payloads below 65536 bytes. The casts keep bytes above 0x7F
        // from turning negative.
        const std::size_t first = 4 + (static_cast<unsigned char>(got[0]) |
                                       static_cast<unsigned char>(got[1]) << 8);
        EXPECT_NE(got.find("qm_victim"), std::string::npos);
        // Equal sizes mean that exactly one packet was sent; a single further byte would be a
        // reply to the peer's request.
        EXPECT_EQ(got.size(), first) << "an answer to the peer's request went out";
        EXPECT_EQ(got.find(password), std::string::npos);
        break;
    }
    case HostileCase::Password:
        EXPECT_NE(got.find(password), std::string::npos);
        break;
    }
}

// The rows climb through the levels of trust. Without the TLS that the mode demands, or with a
// wrong authority, nothing is sent. With no TLS, unchecked TLS or a checked authority alone, the
// login packet goes out but a method that reveals the password is refused. Only verify_identity
// lets mysql_clear_password through, in the last row.
INSTANTIATE_TEST_SUITE_P(
    Peers, HostilePeer,
    ::testing::Values(
        HostileCase{"RequiredWithoutTls", false, "mysql_clear_password",
                    {{"SslMode", "required"}}, HostileCase::Nothing,
                    "The server does not offer encrypted connections (TLS), which "
                    "SslMode=required requires"},
        HostileCase{"VerifyCaWithoutTls", false, "mysql_clear_password",
                    {{"SslMode", "verify_ca"}, {"SslCa", "<ca>"}}, HostileCase::Nothing,
                    "The server does not offer encrypted connections (TLS), which "
                    "SslMode=verify_ca requires"},
        HostileCase{"VerifyIdentityWithoutTls", false, "mysql_clear_password",
                    {{"SslMode", "verify_identity"}, {"SslCa", "<ca>"}}, HostileCase::Nothing,
                    "The server does not offer encrypted connections (TLS), which "
                    "SslMode=verify_identity requires"},
        HostileCase{"VerifyCaWrongAuthority", true, "mysql_clear_password",
                    {{"SslMode", "verify_ca"}, {"SslCa", "<other>"}}, HostileCase::Nothing,
                    "The server's certificate does not verify against the authorities in "},
        HostileCase{"PlainAsksForClearText", false, "mysql_clear_password", {},
                    HostileCase::LoginOnly,
                    "The server asked for the login method mysql_clear_password, which sends "
                    "the password itself: it is used only over TLS with a certificate verified "
                    "for the host name (SslMode=verify_identity) or over the local socket"},
        HostileCase{"UncheckedTlsAsksForClearText", true, "mysql_clear_password",
                    {{"SslMode", "required"}}, HostileCase::LoginOnly,
                    "The server asked for the login method mysql_clear_password"},
        HostileCase{"UncheckedTlsAsksForDialog", true, "dialog", {}, HostileCase::LoginOnly,
                    "The server asked for the login method dialog, which sends the password"},
        HostileCase{"AsksForTheOldMethod", false, "old", {{"SslMode", "preferred"}},
                    HostileCase::LoginOnly,
                    "The server asked for the login method mysql_old_password, whose weak "
                    "scramble gives the password away: it is never used"},
        HostileCase{"AsksForTheOldMethodByName", true, "mysql_old_password",
                    {{"SslMode", "required"}}, HostileCase::LoginOnly,
                    "mysql_old_password"},
        // A certificate of the right authority proves nothing of the name.
        HostileCase{"AuthorityOnlyTlsAsksForClearText", true, "mysql_clear_password",
                    {{"SslMode", "verify_ca"}, {"SslCa", "<ca>"}}, HostileCase::LoginOnly,
                    "The server asked for the login method mysql_clear_password, which sends "
                    "the password itself"},
        HostileCase{"AuthorityOnlyTlsAsksForSha256", true, "sha256_password",
                    {{"SslMode", "verify_ca"}, {"SslCa", "<ca>"}}, HostileCase::LoginOnly,
                    "The server asked for the login method sha256_password, which sends the "
                    "password itself"},
        HostileCase{"VerifiedNameMayHaveClearText", true, "mysql_clear_password",
                    {{"SslMode", "verify_identity"}, {"SslCa", "<ca>"}}, HostileCase::Password,
                    ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A mistyped password is one failed login: no second login to find out why it failed.
TEST(TlsSession, OneMistypedPasswordCountsOnce)
{
    // A root session that stays open for the whole test, to prepare the account and to clean up
    // afterwards.
    TSQLConnection admin;
    admin.settings() = settingsFor(Server::Lacks, {{"SslMode", "disabled"}});
    admin.open();
    // With a limit of 2, one wrong password still leaves the account usable. A hidden second
    // attempt would bring the count to 2 and block it, so the login with the right password below
    // would fail.
    admin.execute("set global max_password_errors = 2");
    // Replacing the account clears away one left by an interrupted run. Its host part matches the
    // address the test connects from.
    admin.execute("create or replace user 'qm_once'@'127.0.0.1' identified by 'right-pw'");
    // settingsFor selects the database test, so the account needs some right on it to log in.
    admin.execute("grant select on test.* to 'qm_once'@'127.0.0.1'");
    // Undoes the server-wide limit and drops the account however the test is left, also by an
    // exception. It is declared after admin and so destroyed first, while that session is still
    // open.
    struct Restore {
        TSQLConnection &c;
        ~Restore()
        {
            c.execute("set global max_password_errors = default");
            c.execute("drop user if exists 'qm_once'@'127.0.0.1'");
        }
    } restore{admin};
    // Both modes end in a plain session on this server, but "preferred" first looks for TLS, and
    // that must not cost a second login. The successful login at the end of each round resets the
    // error count; without that, the second round's failure would be number 2.
    for (const char *mode : {"disabled", "preferred"}) {
        TSQLConnection user;
        user.settings() = settingsFor(Server::Lacks, {{"SslMode", mode}});
        user.settings().params.set("User_Name", "qm_once");
        user.settings().params.set("Password", "wrong-pw");
        try {
            user.open();
            ADD_FAILURE() << "a wrong password was taken";
        } catch (const EDatabaseError &e) {
            EXPECT_NE(e.message().find("Access denied"), std::string::npos) << e.message();
            // This server offers no TLS: it cannot be the reason.
            EXPECT_EQ(e.message().find("encrypted"), std::string::npos) << e.message();
        }
        // Opens the same object again after its failed attempt, so this also shows that a refused
        // login leaves the connection usable.
        user.settings().params.set("Password", "right-pw");
        EXPECT_NO_THROW(user.open()) << mode;
    }
}

// Closing and reopening one object must negotiate TLS again from the same settings; the cipher is
// read in both sessions, as the first proves nothing about the second.
TEST(TlsSession, EveryNewSessionIsEncryptedToo)
{
    TSQLConnection connection;
    // The path is given directly because settingsFor does not replace "<ca>".
    connection.settings() = settingsFor(
        Server::Offers, {{"SslMode", "verify_identity"}, {"SslCa", authority(Server::Offers)}});
    connection.open();
    EXPECT_FALSE(sessionCipher(connection).empty());
    connection.close();
    connection.open();
    EXPECT_FALSE(sessionCipher(connection).empty());
}

} // namespace
