// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "driver/CachingSha2.h"

#include <mysql/plugin_auth.h>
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

// Answers a server's caching_sha2_password exchange and installs that answer in the client library
// as a plugin. Registration hands the library a static descriptor whose last field is the login
// function, which the library then calls back during a connect. The login reads a nonce, replies
// with a hash scramble, and continues only if the server asks for more: then the password goes out
// plain or RSA-encrypted, depending on the connection. Its settings and its failure reason travel
// through the LoginWatch that t_login points to, so the connecting thread must set that pointer
// before it connects.
constexpr std::size_t NonceLength = 20;
constexpr unsigned char FastAuthenticationDone = 3;
constexpr unsigned char FullAuthenticationAsked = 4;

using Digest = std::array<unsigned char, 32>;

// Hashes a, then b when b is given, as one continuous message, which saves joining the two buffers
// first. A null b is skipped, and any OpenSSL failure ends in the exception, so a returned digest
// is complete.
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
        throw std::bad_alloc();
    return out;
}

/// The answer that proves the password without revealing it:
/// SHA256(password) XOR SHA256(SHA256(SHA256(password)), nonce).
Digest scramble(const char *password, const unsigned char *nonce)
{
    const Digest stage1 = sha256(password, std::strlen(password));
    const Digest stage2 = sha256(stage1.data(), stage1.size());
    // The order counts: stage2 first, then the nonce, or the server computes a different mask.
    Digest mix = sha256(stage2.data(), stage2.size(), nonce, NonceLength);
    // A peer that holds stage2 can rebuild the mask from the nonce, XOR it off to recover stage1,
    // and check that stage1 hashes to stage2.
    for (std::size_t i = 0; i < mix.size(); ++i)
        mix[i] ^= stage1[i];
    return mix;
}

/// The password and its end byte, masked by the nonce and encrypted to the pinned key.
bool encryptPassword(EVP_PKEY *key, const char *password, const unsigned char *nonce,
                     std::vector<unsigned char> &out)
{
    // The end byte is part of the message: "abc" becomes four bytes.
    std::vector<unsigned char> plain(password, password + std::strlen(password) + 1);
    // The nonce repeats for long passwords: byte 19 uses nonce[19], byte 20 uses nonce[0] again,
    // byte 25 uses nonce[5].
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] ^= nonce[i % NonceLength];
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    std::size_t length = 0;
    // These calls report failure as zero or a negative number, hence the comparisons with 0 rather
    // than a plain truth test. The last one has no output buffer and only asks how much room the
    // result may need.
    const bool ok =
        context && EVP_PKEY_encrypt_init(context.get()) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) > 0 &&
        EVP_PKEY_encrypt(context.get(), nullptr, &length, plain.data(), plain.size()) > 0;
    if (ok) {
        out.resize(length);
        if (EVP_PKEY_encrypt(context.get(), out.data(), &length, plain.data(), plain.size()) > 0) {
            // The first length was an upper bound; the second call stores the size really written.
            out.resize(length);
            OPENSSL_cleanse(plain.data(), plain.size());
            return true;
        }
    }
    // The mask is no secret, since the nonce came from the peer, so this buffer is as sensitive as
    // the password and is wiped on failure too. OPENSSL_cleanse is used because a plain memset
    // before the vector is freed could be optimised away.
    OPENSSL_cleanse(plain.data(), plain.size());
    return false;
}

// Fills the session's own error fields, where mysql_errno and mysql_error look. A text longer than
// the field is cut, still with its end byte.
void setError(MYSQL *mysql, const char *text)
{
    constexpr unsigned AuthenticationFailed = 2061; // CR_AUTH_PLUGIN_ERR
    mysql->net.last_errno = AuthenticationFailed;
    std::snprintf(mysql->net.last_error, sizeof mysql->net.last_error, "%s", text);
}

// The fast path always (a scramble, nothing the peer could replay elsewhere). The full
// authentication hands over the password itself: only to a peer proved by name, over the
// local socket, or encrypted to a key the user pinned. The server's own key is never asked
// for: over an unverified connection anyone could answer with theirs.
int cachingSha2Login(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    LoginWatch *watch = t_login;
    unsigned char *packet = nullptr;
    const int got = vio->read_packet(vio, &packet);
    // The cast keeps the comparison signed: a failed read of -1 would otherwise turn into a huge
    // unsigned number and pass as long enough.
    if (got < static_cast<int>(NonceLength) || !watch)
        return CR_ERROR;
    unsigned char nonce[NonceLength];
    // Copied because packet belongs to the library and the next read may overwrite it, while the
    // nonce is needed again to mask the password. Bytes after the first 20 are ignored.
    std::memcpy(nonce, packet, NonceLength);
    const char *password = mysql->passwd ? mysql->passwd : "";
    // An empty password skips the scramble and goes as a single zero byte; a missing one counts as
    // empty.
    if (!*password) {
        static const unsigned char empty = 0;
        return vio->write_packet(vio, &empty, 1) ? CR_ERROR : CR_OK;
    }
    const Digest answer = scramble(password, nonce);
    if (vio->write_packet(vio, answer.data(), answer.size()))
        return CR_ERROR;
    const int replied = vio->read_packet(vio, &packet);
    if (replied < 0)
        return CR_ERROR;
    // The server already accepted the scramble; its final verdict is still to come and is left to
    // the library.
    if (replied == 1 && packet[0] == FastAuthenticationDone)
        return CR_OK;
    if (replied != 1 || packet[0] != FullAuthenticationAsked)
        return CR_OK_HANDSHAKE_COMPLETE; // the server's verdict itself: the library reads it
    // The name check counts only when a cipher is in use, because without TLS no certificate was
    // checked.
    const bool provedPeer =
        watch->localSocket || (watch->verifiesName && watch->api->mysql_get_ssl_cipher(mysql));
    if (provedPeer) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(password);
        return vio->write_packet(vio, bytes, std::strlen(password) + 1) ? CR_ERROR : CR_OK;
    }
    // The reason is recorded in the watch as well as in the session, so the connecting code can
    // tell a refusal from a failed encryption without parsing the message.
    if (!watch->serverKey) {
        watch->full = LoginWatch::FullAuthentication::Refused;
        setError(mysql, "The password itself was asked for over an unverified connection");
        return CR_ERROR;
    }
    std::vector<unsigned char> sealed;
    if (!encryptPassword(watch->serverKey, password, nonce, sealed)) {
        watch->full = LoginWatch::FullAuthentication::EncryptionFailed;
        setError(mysql, "The password could not be encrypted");
        return CR_ERROR;
    }
    return vio->write_packet(vio, sealed.data(), sealed.size()) ? CR_ERROR : CR_OK;
}

// The library reads this through a cast pointer, so the layout must match its own: the common
// header fields first, the login function directly after them.
struct AuthenticationPlugin {
    MYSQL_CLIENT_PLUGIN_HEADER
    int (*authenticateUser)(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql);
};
constexpr int AuthenticationType = 2;                // MYSQL_CLIENT_AUTHENTICATION_PLUGIN
constexpr unsigned AuthenticationInterface = 0x0100; // its interface version
// Filled by position, so the order must follow the header macro. It has static storage because the
// library is given its address, not a copy to own.
AuthenticationPlugin cachingSha2Plugin = {AuthenticationType,
                                          AuthenticationInterface,
                                          CachingSha2Name,
                                          "quenmarrow",
                                          "caching_sha2_password that never reveals the "
                                          "password to an unproved peer",
                                          {1, 0, 0},
                                          "GPL",
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          cachingSha2Login};

} // namespace

bool registerCachingSha2(const ClientLibrary &api)
{
    // The plugin calls need a session handle; this one is never connected and is closed below.
    MYSQL *mysql = api.mysql_init(nullptr);
    if (!mysql)
        return false;
    auto *plugin = reinterpret_cast<st_mysql_client_plugin *>(&cachingSha2Plugin);
    api.mysql_client_register_plugin(mysql, plugin);
    // The lookup decides, not the registration's result. If another plugin holds the name, a
    // different pointer comes back and the answer is false; if ours was registered earlier, it is
    // found again and the answer is true.
    const bool ours =
        api.mysql_client_find_plugin(mysql, CachingSha2Name, AuthenticationType) == plugin;
    api.mysql_close(mysql);
    return ours;
}

EVP_PKEY *readPublicKey(const std::string &path)
{
    // The "e" asks for close-on-exec, so a child program does not inherit the file.
    std::FILE *file = std::fopen(path.c_str(), "re");
    if (!file)
        return nullptr;
    // Yields nullptr when the file holds no readable public key; the file is closed either way, as
    // the key does not depend on it.
    EVP_PKEY *key = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return key;
}
