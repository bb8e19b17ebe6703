// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "driver/LoginMethods.h"

#include "session/DriverApi.h"

#include <mysql/plugin_auth.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr std::size_t NonceLength = 20;
constexpr unsigned char FastAuthenticationDone = 3;
constexpr unsigned char FullAuthenticationAsked = 4;

using Digest = std::array<unsigned char, 32>;

Digest sha256(const void *a, std::size_t aLength, const void *b = nullptr, std::size_t bLength = 0)
{
    Digest out{};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    unsigned length = 0;
    if (!context || !EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) ||
        !EVP_DigestUpdate(context.get(), a, aLength) ||
        (b && !EVP_DigestUpdate(context.get(), b, bLength)) ||
        !EVP_DigestFinal_ex(context.get(), out.data(), &length))
        throw std::bad_alloc(); // caught at the method's edge: nothing throws into the library
    return out;
}

/// The answer that proves the password without revealing it:
/// SHA256(password) XOR SHA256(SHA256(SHA256(password)), nonce).
Digest scramble(const char *password, const unsigned char *nonce)
{
    const Digest stage1 = sha256(password, std::strlen(password));
    const Digest stage2 = sha256(stage1.data(), stage1.size());
    Digest mix = sha256(stage2.data(), stage2.size(), nonce, NonceLength);
    for (std::size_t i = 0; i < mix.size(); ++i)
        mix[i] ^= stage1[i];
    return mix;
}

/// The password and its end byte, masked by the nonce and encrypted to the pinned key.
bool encryptPassword(EVP_PKEY *key, const char *password, const unsigned char *nonce,
                     std::vector<unsigned char> &out)
{
    std::vector<unsigned char> plain(password, password + std::strlen(password) + 1);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] ^= nonce[i % NonceLength];
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    std::size_t length = 0;
    const bool ok =
        context && EVP_PKEY_encrypt_init(context.get()) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) > 0 &&
        EVP_PKEY_encrypt(context.get(), nullptr, &length, plain.data(), plain.size()) > 0;
    if (ok) {
        out.resize(length);
        if (EVP_PKEY_encrypt(context.get(), out.data(), &length, plain.data(), plain.size()) > 0) {
            out.resize(length);
            OPENSSL_cleanse(plain.data(), plain.size());
            return true;
        }
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    return false;
}

constexpr unsigned AuthenticationFailed = dbx::ServerError::AuthenticationFailed;
constexpr unsigned MethodNotAllowed = dbx::ServerError::MethodNotAllowed; // as the library's own

void setError(MYSQL *mysql, const char *text, unsigned number = AuthenticationFailed)
{
    mysql->net.last_errno = number;
    std::snprintf(mysql->net.last_error, sizeof mysql->net.last_error, "%s", text);
}

/// The session was proved to be the user's server: the local socket, or TLS whose
/// certificate was checked for the host name.
bool provedPeer(const LoginWatch &watch, MYSQL *mysql)
{
    return watch.localSocket || (watch.verifiesName && watch.api->mysql_get_ssl_cipher(mysql));
}

/// Ends a login the settings do not allow, before anything of it is sent.
int refuse(LoginWatch *watch, MYSQL *mysql, const char *method)
{
    if (watch)
        watch->refused = method;
    setError(mysql, "The login method is not allowed here", MethodNotAllowed);
    return CR_ERROR;
}

int sendPassword(MYSQL_PLUGIN_VIO *vio, const char *password)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(password);
    return vio->write_packet(vio, bytes, std::strlen(password) + 1) ? CR_ERROR : CR_OK;
}

int sendEncrypted(LoginWatch &watch, MYSQL_PLUGIN_VIO *vio, MYSQL *mysql, EVP_PKEY *key,
                  const char *password, const unsigned char *nonce)
{
    std::vector<unsigned char> sealed;
    if (!encryptPassword(key, password, nonce, sealed)) {
        watch.full = LoginWatch::FullAuthentication::EncryptionFailed;
        setError(mysql, "The password could not be encrypted");
        return CR_ERROR;
    }
    return vio->write_packet(vio, sealed.data(), sealed.size()) ? CR_ERROR : CR_OK;
}

const char *passwordOf(MYSQL *mysql)
{
    return mysql->passwd ? mysql->passwd : "";
}

/// The server's nonce, the first packet of both SHA-256 methods; false when it is short.
bool readNonce(MYSQL_PLUGIN_VIO *vio, unsigned char (&nonce)[NonceLength])
{
    unsigned char *packet = nullptr;
    if (vio->read_packet(vio, &packet) < static_cast<int>(NonceLength))
        return false;
    std::memcpy(nonce, packet, NonceLength);
    return true;
}

/// An empty password goes as one zero byte, in both SHA-256 methods.
int sendEmptyPassword(MYSQL_PLUGIN_VIO *vio)
{
    static const unsigned char empty = 0;
    return vio->write_packet(vio, &empty, 1) ? CR_ERROR : CR_OK;
}

// The fast path always (a scramble, nothing the peer could replay elsewhere). The full
// authentication hands over the password itself: only to a peer proved by name, over the
// local socket, or encrypted to a key the user pinned. The server's own key is never asked
// for: over an unverified connection anyone could answer with theirs.
int cachingSha2Login(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    LoginWatch *watch = t_login;
    unsigned char nonce[NonceLength];
    if (!readNonce(vio, nonce) || !watch)
        return CR_ERROR;
    const char *password = passwordOf(mysql);
    if (!*password)
        return sendEmptyPassword(vio);
    const Digest answer = scramble(password, nonce);
    if (vio->write_packet(vio, answer.data(), answer.size()))
        return CR_ERROR;
    unsigned char *packet = nullptr;
    const int replied = vio->read_packet(vio, &packet);
    if (replied < 0)
        return CR_ERROR;
    if (replied == 1 && packet[0] == FastAuthenticationDone)
        return CR_OK;
    if (replied != 1 || packet[0] != FullAuthenticationAsked)
        return CR_OK_HANDSHAKE_COMPLETE; // the server's verdict itself: the library reads it
    if (provedPeer(*watch, mysql))
        return sendPassword(vio, password);
    if (!watch->serverKey) {
        watch->full = LoginWatch::FullAuthentication::Refused;
        setError(mysql, "The password itself was asked for over an unverified connection");
        return CR_ERROR;
    }
    return sendEncrypted(*watch, vio, mysql, watch->serverKey, password, nonce);
}

// The password encrypted to the server's RSA key: the pinned one, or, over the local
// socket only, the one the server sends when asked. Into TLS proved by name it goes as it is.
int sha256Login(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    LoginWatch *watch = t_login;
    if (!watch || (!provedPeer(*watch, mysql) && !watch->serverKey))
        return refuse(watch, mysql, "sha256_password");
    unsigned char nonce[NonceLength];
    if (!readNonce(vio, nonce))
        return CR_ERROR;
    const char *password = passwordOf(mysql);
    if (!*password)
        return sendEmptyPassword(vio);
    if (provedPeer(*watch, mysql) && watch->api->mysql_get_ssl_cipher(mysql))
        return sendPassword(vio, password);
    EVP_PKEY *key = watch->serverKey;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> sent(nullptr, EVP_PKEY_free);
    if (!key) { // the local socket: the server itself is the only one who can answer
        static const unsigned char askForKey = 1;
        if (vio->write_packet(vio, &askForKey, 1))
            return CR_ERROR;
        unsigned char *packet = nullptr;
        const int length = vio->read_packet(vio, &packet);
        if (length <= 0)
            return CR_ERROR;
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(packet, length), BIO_free);
        sent.reset(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
        if (!sent)
            return CR_ERROR;
        key = sent.get();
    }
    return sendEncrypted(*watch, vio, mysql, key, password, nonce);
}

int clearTextLogin(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    LoginWatch *watch = t_login;
    if (!watch || !provedPeer(*watch, mysql))
        return refuse(watch, mysql, "mysql_clear_password");
    return sendPassword(vio, passwordOf(mysql));
}

// The server's questions, each answered in turn: a password question with the password.
// Any other question (a one-time code, say) has no answer here and ends the login.
int dialogLogin(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    LoginWatch *watch = t_login;
    if (!watch || !provedPeer(*watch, mysql))
        return refuse(watch, mysql, "dialog");
    constexpr unsigned char Last = 1, PasswordQuestion = 4;
    for (int asked = 0; asked < 16; ++asked) {
        unsigned char *packet = nullptr;
        const int length = vio->read_packet(vio, &packet);
        if (length < 0)
            return CR_ERROR;
        if (length == 0 || packet[0] == 0 || packet[0] == 254)
            return CR_OK_HANDSHAKE_COMPLETE; // the server's verdict, or another method
        const unsigned char type = packet[0];
        if ((type & ~Last) != PasswordQuestion) {
            setError(mysql, "The server asked a login question other than the password");
            return CR_ERROR;
        }
        if (sendPassword(vio, passwordOf(mysql)) != CR_OK)
            return CR_ERROR;
        if (type & Last)
            return CR_OK;
    }
    return CR_ERROR;
}

// The pre-4.1 scramble gives the password away to anyone who sees it: never answered.
int oldLogin(MYSQL_PLUGIN_VIO *, MYSQL *mysql)
{
    return refuse(t_login, mysql, "mysql_old_password");
}

struct AuthenticationPlugin {
    MYSQL_CLIENT_PLUGIN_HEADER
    int (*authenticateUser)(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql);
};
constexpr int AuthenticationType = 2;                // MYSQL_CLIENT_AUTHENTICATION_PLUGIN
constexpr unsigned AuthenticationInterface = 0x0100; // its interface version

// The client library is C and runs a method on a stack of its own: nothing may throw out.
template <int (*Login)(MYSQL_PLUGIN_VIO *, MYSQL *)>
int noThrow(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    try {
        return Login(vio, mysql);
    } catch (...) {
        setError(mysql, "Out of memory during the login");
        return CR_ERROR;
    }
}

constexpr AuthenticationPlugin method(const char *name, int (*login)(MYSQL_PLUGIN_VIO *, MYSQL *))
{
    return {AuthenticationType,
            AuthenticationInterface,
            name,
            "quenmarrow",
            "Hands the password only to a server the connection settings prove",
            {1, 0, 0},
            "GPL",
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            login};
}

AuthenticationPlugin ownMethods[] = {
    method(CachingSha2Name, noThrow<cachingSha2Login>),
    method("sha256_password", noThrow<sha256Login>),
    method("mysql_clear_password", noThrow<clearTextLogin>),
    method("dialog", noThrow<dialogLogin>),
    method("mysql_old_password", noThrow<oldLogin>),
};

} // namespace

std::vector<std::string> registerOwnMethods(const ClientLibrary &api)
{
    std::vector<std::string> taken;
    MYSQL *mysql = api.mysql_init(nullptr);
    if (!mysql)
        return taken;
    for (AuthenticationPlugin &own : ownMethods) {
        auto *plugin = reinterpret_cast<st_mysql_client_plugin *>(&own);
        api.mysql_client_register_plugin(mysql, plugin);
        if (api.mysql_client_find_plugin(mysql, own.name, AuthenticationType) == plugin)
            taken.emplace_back(own.name);
    }
    api.mysql_close(mysql);
    return taken;
}

EVP_PKEY *readPublicKey(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "re");
    if (!file)
        return nullptr;
    EVP_PKEY *key = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return key;
}
