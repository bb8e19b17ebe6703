// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The login under every greeting a middleman can make, MySQL 8's caching_sha2_password, what
// the session reports about its protection, and the driver's connect under Cancel.
#include "session/DriverApi.h"
#include "session/Exceptions.h"
#include "session/SQLConnection.h"
#include "tests/common/TestServer.h"
#include "tests/tls/FakeServer.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace
{

// Checks what a client gives away while it logs in to a server it cannot trust, and what the
// driver reports and does when it is cancelled. Some tests go through TSQLConnection and read the
// message of its exception; others drive the driver library directly through DriverSession and
// read its status codes. A FakeServer is asked for its recordings after the connect has returned,
// since its accessors wait for the session to end. The tests on session security and on reused
// descriptors need the running test server and its port file.
std::string buildDir()
{
    return TestDatabase::buildDir();
}

// QUENMARROW_TEST_DB names the database folder; an unset or empty variable falls back to testdb in
// the build folder. The result ends in a slash, so callers append bare file names.
std::string tlsDir()
{
    const char *dir = std::getenv("QUENMARROW_TEST_DB");
    return (dir && *dir ? std::string(dir) : buildDir() + "/testdb") + "/tls/";
}

// Read from the port file in the same database folder. A missing or unreadable file gives 0, which
// shows up as a failed connect in the test that uses it.
int mainServerPort()
{
    std::ifstream in((std::getenv("QUENMARROW_TEST_DB") && *std::getenv("QUENMARROW_TEST_DB")
                          ? std::string(std::getenv("QUENMARROW_TEST_DB"))
                          : buildDir() + "/testdb") +
                     "/port");
    int port = 0;
    in >> port;
    return port;
}

// Searched for as it stands in the bytes a peer recorded, so it has to be text that does not turn
// up in a packet by chance.
const std::string Password = "Peer-must-not-see-7319";

// Certificate and key are set even for a peer without TLS, which does not load them. The sha2
// option stays Off, so a test that wants the fast path of caching_sha2_password has to set it
// afterwards.
FakeServer::Options peerOptions(bool offerTls, bool pluginLogin, std::string switchTo)
{
    FakeServer::Options o;
    o.offerTls = offerTls;
    o.certFile = tlsDir() + "server.pem";
    o.keyFile = tlsDir() + "server-key.pem";
    o.switchTo = std::move(switchTo);
    o.pluginLogin = pluginLogin;
    return o;
}

// ---- Every greeting, every mode that needs TLS ----------------------------------------

struct GreetingCase {
    const char *mode;
    bool offerTls;
    bool pluginLogin;
    const char *switchTo;
};

// Serves the test name as well as failure output, for example
// required_tls_plugin_mysql_clear_password. An empty switchTo leaves a trailing underscore, as in
// required_plain_noplugin_.
std::ostream &operator<<(std::ostream &os, const GreetingCase &c)
{
    return os << c.mode << (c.offerTls ? "_tls" : "_plain")
              << (c.pluginLogin ? "_plugin" : "_noplugin") << "_" << c.switchTo;
}

class EveryGreeting : public ::testing::TestWithParam<GreetingCase>
{
};

// Nothing of the login (not the user name) crosses before TLS, whatever the greeting says
// of TLS and login methods; the password only ever to a peer verified by name. Each case
// runs several times: the check must not depend on who is faster.
TEST_P(EveryGreeting, NoLoginByteBeforeTls)
{
    const GreetingCase &c = GetParam();
    for (int round = 0; round < 4; ++round) {
        // A new peer for each round, because a FakeServer serves one client and then ends.
        FakeServer peer(peerOptions(c.offerTls, c.pluginLogin, c.switchTo));
        TSQLConnection connection;
        ConnectionSettings &s = connection.settings();
        s.libraryName = buildDir() + "/libdbexpmysql.so";
        s.params.set("HostName", "127.0.0.1");
        s.params.set("Port", std::to_string(peer.port()));
        s.params.set("Database", "test");
        s.params.set("User_Name", "qm_victim");
        s.params.set("Password", Password);
        s.params.set("SslMode", c.mode);
        // Mode required runs without an authority file, so these rounds rest on encryption alone;
        // the two verify modes get ca.pem to check the certificate against.
        if (std::string(c.mode) != "required")
            s.params.set("SslCa", tlsDir() + "ca.pem");
        std::string message;
        try {
            connection.open();
        } catch (const EDatabaseError &e) {
            message = e.message();
        }
        // No case may end in a login: the peer either refuses it or asks for a cleartext password
        // and then sends no OK. An empty message would mean that open() succeeded all the same.
        EXPECT_FALSE(message.empty()) << "a fake server took the login";
        const std::string plain = peer.plainReceived();
        EXPECT_EQ(plain.find("qm_victim"), std::string::npos) << message;
        if (!c.offerTls) {
            // With no TLS on offer the client must leave after the greeting, without sending even
            // a TLS request.
            EXPECT_EQ(peer.received(), "") << message;
            EXPECT_NE(message.find("The server does not offer encrypted connections (TLS), which "
                                   "SslMode=" + std::string(c.mode) + " requires"),
                      std::string::npos)
                << message;
        } else {
            EXPECT_TRUE(peer.encrypted()) << message;
            // The TLS request is a 4-byte packet header and a 32-byte body, 36 bytes in all; a
            // user name sent in plain text would add to that.
            EXPECT_EQ(plain.size(), 4u + 32u) << "more than the TLS request crossed in plain";
        }
        // The one combination that may hand the password over: TLS with the certificate checked
        // against the host name, and a method that sends the password as it is. The search is
        // skipped there and not reversed, so the test does not demand that the password was sent.
        const bool mayHavePassword = std::string(c.mode) == "verify_identity" && c.offerTls &&
                                     std::string(c.switchTo) == "mysql_clear_password";
        if (!mayHavePassword) {
            EXPECT_EQ(peer.received().find(Password), std::string::npos) << message;
        }
    }
}

// Three modes, TLS on and off, plugin login on and off, and two replies to the login give 3 * 2 *
// 2 * 2 = 24 cases, each run four times by the test.
std::vector<GreetingCase> greetingCases()
{
    std::vector<GreetingCase> cases;
    for (const char *mode : {"required", "verify_ca", "verify_identity"})
        for (bool tls : {false, true})
            for (bool plugin : {false, true})
                for (const char *to : {"", "mysql_clear_password"})
                    cases.push_back({mode, tls, plugin, to});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Greetings, EveryGreeting, ::testing::ValuesIn(greetingCases()),
                         [](const auto &info) {
                             // GoogleTest takes letters, digits and underscores in these names and
                             // needs each one to be unique, so any other character becomes an
                             // underscore. The cast keeps a negative char out of isalnum(), which
                             // is not defined for it.
                             std::ostringstream name;
                             name << info.param;
                             std::string n = name.str();
                             for (char &ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// The refused method is named also when the login did not begin with the program's gate
// (a greeting without the plugin-login flag): the client library alone saw the switch.
TEST(RefusedMethod, IsNamedWhateverSawTheSwitch)
{
    // The text in named goes on past the method's name, so a row also fixes which explanation
    // follows. For old the peer sends a lone fe that names no method, so mysql_old_password has to
    // be worked out on the client's side.
    struct Case {
        bool pluginLogin;
        const char *switchTo;
        const char *named;
        int delayMs; // the library's built-in methods are named from the request on the
                     // socket, seen when it arrives after the login went out
    } cases[] = {{false, "mysql_clear_password", "login method mysql_clear_password, which", 0},
                 {false, "dialog", "login method dialog, which", 0},
                 {false, "sha256_password", "login method sha256_password, which", 0},
                 {false, "old", "login method mysql_old_password, whose", 100},
                 {false, "auth_unheard_of", "login method auth_unheard_of, which this", 100},
                 {true, "mysql_clear_password", "login method mysql_clear_password, which", 0}};
    for (const Case &c : cases) {
        // The peer offers no TLS and the settings below give no SslMode, so the login goes out in
        // plain text and the switch request is reached.
        FakeServer::Options o = peerOptions(false, c.pluginLogin, c.switchTo);
        o.switchDelayMs = c.delayMs;
        FakeServer peer(o);
        TSQLConnection connection;
        ConnectionSettings &s = connection.settings();
        s.libraryName = buildDir() + "/libdbexpmysql.so";
        s.params.set("HostName", "127.0.0.1");
        s.params.set("Port", std::to_string(peer.port()));
        s.params.set("Database", "test");
        s.params.set("User_Name", "qm_victim");
        s.params.set("Password", Password);
        std::string message;
        try {
            connection.open();
        } catch (const EDatabaseError &e) {
            message = e.message();
        }
        EXPECT_NE(message.find(c.named), std::string::npos) << c.switchTo << ": " << message;
        // Naming the method is not enough: the password must not have gone out before the refusal.
        EXPECT_EQ(peer.received().find(Password), std::string::npos) << c.switchTo;
    }
}

// ---- The driver on its own ------------------------------------------------------------

struct Released {
    // Lets unique_ptr hand driver objects back through their own release() instead of deleting
    // them.
    template <typename T> void operator()(T *p) const
    {
        if (p)
            p->release();
    }
};

// Returns a new driver object that the caller owns, or null if the module, its entry point or the
// client library cannot be used. DriverSession then has no connection, and the tests stop at their
// ASSERT_TRUE.
dbx::ISQLDriver *loadDriver()
{
    // Opened once and kept for the life of the process: driver objects run code from this module,
    // so it must not be unloaded under them.
    static void *module = dlopen((buildDir() + "/libdbexpmysql.so").c_str(), RTLD_NOW);
    if (!module)
        return nullptr;
    auto entry = reinterpret_cast<dbx::GetDriverFunc>(dlsym(module, "getSQLDriverMYSQL"));
    dbx::ISQLDriver *driver = nullptr;
    if (!entry || entry("libmariadb.so.3", "", &driver) != dbx::Ok)
        return nullptr;
    return driver;
}

struct DriverSession {
    // Declared before connection and so destroyed after it: the connection is released while the
    // driver that made it is still held.
    std::unique_ptr<dbx::ISQLDriver, Released> driver{loadDriver()};
    std::unique_ptr<dbx::ISQLConnection, Released> connection;

    DriverSession()
    {
        dbx::ISQLConnection *c = nullptr;
        if (driver && driver->getConnection(&c) == dbx::Ok)
            connection.reset(c);
    }
    // A failed ASSERT leaves only this method and not the test that called it. The connection must
    // not be null.
    void set(dbx::ConnectionOption option, const std::string &value)
    {
        ASSERT_EQ(connection->setOption(option, value.c_str()), dbx::Ok);
    }
    dbx::Status connect(const char *user = "qm_victim", const std::string &password = Password)
    {
        return connection->connect("test", user, password.c_str());
    }
    /// What the last call said, in English: the driver's own sentence (a kind and its
    /// details) or the client library's text.
    std::string message()
    {
        dbx::ErrorDetail detail;
        if (connection->errorKind(&detail) == dbx::Ok && detail.kind != ErrorKind::Text) {
            Problem said(detail.kind);
            for (std::uint32_t i = 0; i < detail.argCount; ++i)
                said.args.emplace_back(detail.args[i]);
            return englishText(said);
        }
        const char *text = nullptr;
        connection->errorMessage(&text);
        return text ? text : "";
    }
    std::int32_t number()
    {
        std::int32_t n = 0;
        connection->errorNumber(&n);
        return n;
    }
};

using Digest = std::array<unsigned char, 32>;
Digest sha256(const std::string &data)
{
    Digest d{};
    unsigned length = 0;
    EVP_Digest(data.data(), data.size(), d.data(), &length, EVP_sha256(), nullptr);
    return d;
}

// Works out, apart from the driver, the 32 bytes that caching_sha2_password sends in place of the
// password: SHA256(p) XOR SHA256(SHA256(SHA256(p)) + nonce). The nonce counts as 20 bytes, without
// the NUL that follows it on the wire; hashing that as well would change the result.
std::string expectedScramble(const std::string &password, const std::string &nonce)
{
    const Digest stage1 = sha256(password);
    const Digest stage2 = sha256(std::string(stage1.begin(), stage1.end()));
    Digest mix = sha256(std::string(stage2.begin(), stage2.end()) + nonce);
    std::string out(32, '\0');
    for (std::size_t i = 0; i < 32; ++i)
        out[i] = static_cast<char>(mix[i] ^ stage1[i]);
    return out;
}

// A key pair of the fake server's, made once per build folder.
struct KeyPair {
    std::string privateKey = buildDir() + "/tls-test-rsa-key.pem";
    std::string publicKey = buildDir() + "/tls-test-rsa-pub.pem";
    KeyPair()
    {
        // The public key is renamed into place last, so finding it means that the private key was
        // put there before it.
        if (std::filesystem::exists(publicKey))
            return;
        // Both files are made under names that carry the process id, such as
        // tls-test-rsa-key.pem.4321, and renamed when complete. A run that dies while openssl is
        // writing leaves no partial key under the final names.
        const std::string tmp = "." + std::to_string(getpid());
        const std::string cmd = "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" +
                                privateKey + tmp + "' 2>/dev/null && openssl pkey -in '" +
                                privateKey + tmp + "' -pubout -out '" + publicKey + tmp +
                                "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("cannot make an RSA key pair");
        std::filesystem::rename(privateKey + tmp, privateKey);
        std::filesystem::rename(publicKey + tmp, publicKey);
    }
};

struct Sha2Case {
    const char *name;
    FakeServer::Options::Sha2 path;
    bool offerTls;
    const char *mode; // SslMode
    bool pinKey;
    enum { Accepted, Refused } outcome;
    // The scramble goes out in each case; the other two values expect one more packet with the
    // password, bare inside TLS or sealed with the pinned key.
    enum { ScrambleOnly, PasswordInTls, PasswordSealed } sends;
};

std::ostream &operator<<(std::ostream &os, const Sha2Case &c)
{
    return os << c.name;
}

class CachingSha2 : public ::testing::TestWithParam<Sha2Case>
{
};

// A MySQL 8 login: the fast path always; the full authentication sends the password only
// into TLS verified by name or sealed with the pinned key, and never asks for the server's.
TEST_P(CachingSha2, SendsThePasswordOnlyWhereProved)
{
    const Sha2Case &c = GetParam();
    const KeyPair keys;
    FakeServer::Options o = peerOptions(c.offerTls, true, "caching_sha2_password");
    o.sha2 = c.path;
    // The peer gets the private key in each case, so it can open a sealed password if one comes.
    // The client gets the public half only where pinKey is set.
    o.rsaKeyFile = keys.privateKey;
    FakeServer peer(o);
    DriverSession d;
    ASSERT_TRUE(d.connection);
    d.set(dbx::ConnectionOption::HostName, "127.0.0.1");
    d.set(dbx::ConnectionOption::Port, std::to_string(peer.port()));
    d.set(dbx::ConnectionOption::SslMode, c.mode);
    if (std::string(c.mode).starts_with("verify"))
        d.set(dbx::ConnectionOption::SslCa, tlsDir() + "ca.pem");
    if (c.pinKey)
        d.set(dbx::ConnectionOption::ServerPublicKey, keys.publicKey);
    const dbx::Status s = d.connect();
    const std::string message = d.message();
    // Ends the session from this side, so that answers() below need not wait for the peer's read
    // to time out. The message is fetched before this, while connect() is still the last call.
    d.connection->disconnect();
    if (c.outcome == Sha2Case::Accepted) {
        EXPECT_EQ(s, dbx::Ok) << message;
    } else {
        EXPECT_EQ(s, dbx::ErrConnectionFailed);
        EXPECT_NE(message.find("add ServerPublicKey=/path/to/public_key.pem to [Params]"),
                  std::string::npos)
            << message;
    }
    const std::vector<std::string> answers = peer.answers();
    ASSERT_GE(answers.size(), 1u);
    EXPECT_EQ(answers[0], expectedScramble(Password, FakeServer::Nonce));
    switch (c.sends) {
    case Sha2Case::ScrambleOnly:
        // A request for the server's public key would count as a second answer and fail here too.
        EXPECT_EQ(answers.size(), 1u) << "more than the scramble went out";
        break;
    case Sha2Case::PasswordInTls:
        ASSERT_EQ(answers.size(), 2u);
        // The password travels with a closing NUL, so its 22 characters arrive as 23 bytes.
        EXPECT_EQ(answers[1], Password + '\0');
        EXPECT_TRUE(peer.encrypted());
        break;
    case Sha2Case::PasswordSealed:
        ASSERT_EQ(answers.size(), 2u);
        // The peer opens the packet with the private key, so a match shows that the password was
        // sealed with the pinned public key.
        EXPECT_EQ(peer.decryptedPassword(), Password);
        break;
    }
    // The recording holds decrypted bytes, so a password sent inside TLS would be found; that case
    // is left out. For the others the search also covers what went through an unverified TLS
    // session.
    if (c.sends != Sha2Case::PasswordInTls) {
        EXPECT_EQ(peer.received().find(Password), std::string::npos);
    }
}

using Sha2 = FakeServer::Options::Sha2;
// The full path is accepted on either of two proofs: TLS verified by name, or a pinned key.
// Encryption alone and verify_ca are refused without the key, while the key is enough even in
// plain text. The fast path needs neither, since only the scramble is sent.
INSTANTIATE_TEST_SUITE_P(
    Paths, CachingSha2,
    ::testing::Values(
        Sha2Case{"FastPathInPlainText", Sha2::Fast, false, "preferred", false, Sha2Case::Accepted,
                 Sha2Case::ScrambleOnly},
        Sha2Case{"FastPathUnverifiedTls", Sha2::Fast, true, "required", false, Sha2Case::Accepted,
                 Sha2Case::ScrambleOnly},
        Sha2Case{"FullInPlainTextWithoutKey", Sha2::Full, false, "preferred", false,
                 Sha2Case::Refused, Sha2Case::ScrambleOnly},
        Sha2Case{"FullUnverifiedTlsWithoutKey", Sha2::Full, true, "required", false,
                 Sha2Case::Refused, Sha2Case::ScrambleOnly},
        Sha2Case{"FullAuthorityOnlyWithoutKey", Sha2::Full, true, "verify_ca", false,
                 Sha2Case::Refused, Sha2Case::ScrambleOnly},
        Sha2Case{"FullVerifiedByName", Sha2::Full, true, "verify_identity", false,
                 Sha2Case::Accepted, Sha2Case::PasswordInTls},
        Sha2Case{"FullSealedWithPinnedKey", Sha2::Full, false, "preferred", true,
                 Sha2Case::Accepted, Sha2Case::PasswordSealed},
        Sha2Case{"FullUnverifiedTlsSealedWithPinnedKey", Sha2::Full, true, "required", true,
                 Sha2Case::Accepted, Sha2Case::PasswordSealed}),
    [](const auto &info) { return std::string(info.param.name); });

// sha256_password over an unproved connection: only sealed with the pinned key.
TEST(Sha256Key, ThePinnedKeySealsThePassword)
{
    const KeyPair keys;
    FakeServer::Options o = peerOptions(false, true, "sha256_password");
    o.rsaKeyFile = keys.privateKey;
    FakeServer peer(o);
    DriverSession d;
    ASSERT_TRUE(d.connection);
    d.set(dbx::ConnectionOption::HostName, "127.0.0.1");
    d.set(dbx::ConnectionOption::Port, std::to_string(peer.port()));
    d.set(dbx::ConnectionOption::ServerPublicKey, keys.publicKey);
    // The status is not looked at: the peer sends no OK for this method, so the login fails even
    // when the password was sealed as it should be.
    d.connect();
    d.connection.reset();
    EXPECT_EQ(peer.decryptedPassword(), Password);
    EXPECT_EQ(peer.received().find(Password), std::string::npos);
    const std::vector<std::string> answers = peer.answers();
    ASSERT_FALSE(answers.empty());
    // A body of just 01 is how this method asks for the server's key. Over an unproved connection
    // that key could come from anyone, so the pinned one has to be used without asking.
    EXPECT_NE(answers[0], "\x01") << "the server's key was asked for";
}

TEST(CachingSha2Key, AFileWithoutAKeyIsRefusedBeforeConnecting)
{
    // If no client comes, the peer's destructor wakes its waiting thread, so the test does not sit
    // out the 30-second wait.
    FakeServer peer(peerOptions(false, true, "caching_sha2_password"));
    DriverSession d;
    ASSERT_TRUE(d.connection);
    d.set(dbx::ConnectionOption::HostName, "127.0.0.1");
    d.set(dbx::ConnectionOption::Port, std::to_string(peer.port()));
    d.set(dbx::ConnectionOption::ServerPublicKey, tlsDir() + "ca.pem"); // a certificate
    EXPECT_EQ(d.connect(), dbx::ErrConnectionFailed);
    EXPECT_EQ(d.message(), "The ServerPublicKey file " + tlsDir() +
                               "ca.pem holds no PEM public key");
    d.connection.reset();
}

// ---- What protects the session --------------------------------------------------------

TEST(SessionSecurityReport, SaysWhatProtectsTheSession)
{
    struct Case {
        const char *mode;
        // With verify_ca the authority is checked but not the host name, so the session counts as
        // Encrypted, the same as with required, and verifiedHost stays empty. Only verify_identity
        // gives Verified together with the host.
        SessionSecurity::Kind kind;
        const char *host;
    } cases[] = {{"disabled", SessionSecurity::Kind::None, ""},
                 {"required", SessionSecurity::Kind::Encrypted, ""},
                 {"verify_ca", SessionSecurity::Kind::Encrypted, ""},
                 {"verify_identity", SessionSecurity::Kind::Verified, "127.0.0.1"}};
    for (const Case &c : cases) {
        TSQLConnection connection;
        ConnectionSettings &s = connection.settings();
        s.libraryName = buildDir() + "/libdbexpmysql.so";
        s.params.set("HostName", "127.0.0.1");
        // The running test server is used because the report needs a login that succeeds, which no
        // FakeServer case gives through TSQLConnection here.
        s.params.set("Port", std::to_string(mainServerPort()));
        s.params.set("Database", "test");
        s.params.set("User_Name", "root");
        s.params.set("SslMode", c.mode);
        s.params.set("SslCa", tlsDir() + "ca.pem");
        ASSERT_NO_THROW(connection.open()) << c.mode;
        EXPECT_TRUE(connection.security().open);
        EXPECT_EQ(connection.security().kind, c.kind) << c.mode;
        EXPECT_EQ(connection.security().verifiedHost, c.host) << c.mode;
        connection.close();
        // The connection object lives on after close(), so its report must not go on showing the
        // old session as open.
        EXPECT_FALSE(connection.security().open);
    }
}

// ---- Cancel and the session's socket --------------------------------------------------

/// Accepts connections and never says a word: a server that hangs before its greeting.
class SilentServer
{
  public:
    // There is no accept() call: the kernel completes connections to a listening socket by itself,
    // so a client gets through and then waits for a greeting. Up to the backlog of 8 can queue
    // like this, which leaves room for repeated attempts.
    SilentServer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            listen(m_listener, 8) != 0)
            throw std::runtime_error("cannot listen");
        socklen_t len = sizeof a;
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~SilentServer() { close(m_listener); }
    int port() const { return m_port; }

  private:
    int m_listener = -1;
    int m_port = 0;
};

// A cancel while connect() waits for a greeting ends it at once as a lost connection, long
// before ConnectTimeout; the object stays cancelled for a later attempt.
TEST(ConnectCancel, InterruptEndsAConnectThatWaits)
{
    SilentServer silent;
    DriverSession d;
    ASSERT_TRUE(d.connection);
    d.set(dbx::ConnectionOption::HostName, "127.0.0.1");
    d.set(dbx::ConnectionOption::Port, std::to_string(silent.port()));
    // Ten times the 60 seconds allowed below, so a connect that returns within them was ended by
    // the cancel and not by its own timeout.
    d.set(dbx::ConnectionOption::ConnectTimeout, "600");
    // Declared after d and so destroyed first: the future waits for its thread, which uses d until
    // connect() returns.
    auto attempt = std::async(std::launch::async, [&] { return d.connect(); });
    // Until the attempt is surely waiting; a cancel before it starts must end it as well.
    EXPECT_EQ(attempt.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Called from the test's thread while connect() is blocked in the other one, so the two calls
    // have to work side by side on one connection object.
    d.connection->interrupt();
    ASSERT_EQ(attempt.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the connect did not wake";
    EXPECT_EQ(attempt.get(), dbx::ErrConnectionFailed);
    EXPECT_EQ(d.message(), "Lost connection to server: the connection attempt was cancelled");
    EXPECT_EQ(d.number(), 2013);
    // No second interrupt() is made. The object remembers the first, so this attempt fails too
    // instead of waiting for a greeting.
    EXPECT_EQ(d.connect(), dbx::ErrConnectionFailed);
    EXPECT_EQ(d.number(), 2013);
}

TEST(ConnectCancel, InterruptBeforeConnectEndsItToo)
{
    SilentServer silent;
    DriverSession d;
    ASSERT_TRUE(d.connection);
    d.set(dbx::ConnectionOption::HostName, "127.0.0.1");
    d.set(dbx::ConnectionOption::Port, std::to_string(silent.port()));
    d.set(dbx::ConnectionOption::ConnectTimeout, "600");
    // Nothing is waiting yet, so there is no blocked call to wake; the cancel has to be remembered
    // until connect() looks for it, or the attempt would run into the 600-second timeout.
    d.connection->interrupt();
    EXPECT_EQ(d.connect(), dbx::ErrConnectionFailed);
    EXPECT_EQ(d.number(), 2013);
}

// Runs one statement and drops any rows it gives. The rows are released before the command, which
// goes at the return, and the error text is copied while that command still exists. If no command
// can be had, why is left as it was.
dbx::Status runSql(dbx::ISQLConnection &c, const std::string &sql, std::string *why = nullptr)
{
    dbx::ISQLCommand *raw = nullptr;
    if (c.getCommand(&raw) != dbx::Ok)
        return dbx::ErrInvalidHandle;
    std::unique_ptr<dbx::ISQLCommand, Released> command(raw);
    dbx::ISQLCursor *rows = nullptr;
    dbx::Status s = command->prepare(sql.data(), sql.size(), 0);
    if (s == dbx::Ok)
        s = command->execute(&rows);
    if (rows)
        rows->release();
    if (s != dbx::Ok && why) {
        const char *text = nullptr;
        command->errorMessage(&text);
        *why = text ? text : "";
    }
    return s;
}

// The client library closes its socket inside a call that finds the session gone; the
// number may then be another file's. A later interrupt() must leave that file alone.
TEST(ConnectCancel, InterruptNeverTouchesAReusedDescriptor)
{
    DriverSession admin, victim;
    ASSERT_TRUE(admin.connection && victim.connection);
    for (DriverSession *d : {&admin, &victim}) {
        d->set(dbx::ConnectionOption::HostName, "127.0.0.1");
        d->set(dbx::ConnectionOption::Port, std::to_string(mainServerPort()));
        d->set(dbx::ConnectionOption::SslMode, "disabled");
        ASSERT_EQ(d->connect("root", ""), dbx::Ok) << d->message();
    }
    std::uint64_t id = 0;
    victim.connection->sessionId(&id);
    // Ends the victim's session from the server's side. The victim's client still holds its socket
    // and finds out when it next uses it.
    ASSERT_EQ(runSql(*admin.connection, "KILL " + std::to_string(id)), dbx::Ok);
    // KILL may return before the session is gone, so the loop tries up to three statements, 100 ms
    // apart, until one fails. The assertion after it asks for one more failure, so the session
    // must stay dead and not be reopened unnoticed.
    std::string why;
    // A statement on the killed session fails; the library closes its socket then.
    for (int i = 0; i < 3 && runSql(*victim.connection, "SELECT 1", &why) == dbx::Ok; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(runSql(*victim.connection, "SELECT 1", &why), dbx::Ok);
    // New descriptors take the lowest free numbers, the closed one among them.
    std::vector<std::array<int, 2>> pairs(8);
    // Eight pairs take 16 descriptors, which fills the gaps among the low numbers, the one given
    // up by the library included.
    for (auto &p : pairs)
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p.data()), 0);
    // The session's old number may now belong to one of the pairs, so acting on a remembered
    // descriptor would shut down a socket that is not the connection's.
    victim.connection->interrupt();
    for (auto &p : pairs) {
        const char byte = 'x';
        // With MSG_NOSIGNAL a write to a shut-down socket returns an error; without it SIGPIPE
        // would end the whole test program. Both ends are tried because either may have taken the
        // old number.
        EXPECT_EQ(send(p[0], &byte, 1, MSG_NOSIGNAL), 1) << "a reused descriptor was shut down";
        EXPECT_EQ(send(p[1], &byte, 1, MSG_NOSIGNAL), 1) << "a reused descriptor was shut down";
        close(p[0]);
        close(p[1]);
    }
}

} // namespace
