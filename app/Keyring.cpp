// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "app/Keyring.h"

#include "session/Text.h"

#include <libsecret/secret.h>

#include "ui/Messages.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace
{

// Items match by attributes only, so that one stored with secret-tool is found too.
const SecretSchema PasswordSchema = {
    "org.quenmarrow.Password",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"port", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"database", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

#define QM_SECRET_FUNCTIONS(X)                                                                     \
    X(secret_service_get_sync)                                                                     \
    X(secret_password_lookup_sync)                                                                 \
    X(secret_password_search_sync)                                                                 \
    X(secret_password_free)                                                                        \
    X(g_cancellable_new)                                                                           \
    X(g_cancellable_cancel)                                                                        \
    X(g_object_unref)                                                                              \
    X(g_error_free)                                                                                \
    X(g_list_free_full)                                                                            \
    X(g_log_set_handler)                                                                           \
    X(g_bus_get_sync)                                                                              \
    X(g_dbus_connection_set_exit_on_close)

/// The secret service's client library, loaded on first use: most starts never need it,
/// and loading it (with its GLib and D-Bus stack) costs time before the window shows.
struct SecretLibrary {
#define QM_DECLARE(name) decltype(&::name) name = nullptr;
    QM_SECRET_FUNCTIONS(QM_DECLARE)
#undef QM_DECLARE

    /// nullptr when the library or one of its functions is missing. Never unloaded: GLib's
    /// types and threads stay registered in the process.
    static const SecretLibrary *get()
    {
        static const SecretLibrary *library = load();
        return library;
    }

  private:
    static const SecretLibrary *load()
    {
        void *handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        auto *library = new SecretLibrary;
#define QM_RESOLVE(name)                                                                           \
    library->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                     \
    if (!library->name) {                                                                          \
        delete library;                                                                            \
        return nullptr;                                                                            \
    }
        QM_SECRET_FUNCTIONS(QM_RESOLVE)
#undef QM_RESOLVE
        // The libraries' own warnings (a cancelled unlock prompt among them) would reach
        // the terminal of a program that reports the outcome in its own words.
        for (const char *domain : {"GLib", "GLib-GIO", "GLib-GObject", "libsecret"})
            library->g_log_set_handler(
                domain,
                static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                            G_LOG_LEVEL_MESSAGE | G_LOG_FLAG_FATAL |
                                            G_LOG_FLAG_RECURSION),
                [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
        return library;
    }
};

/// Whether a session bus already runs. Without one GLib would start a bus of its own
/// (dbus-launch), which outlives the program and writes under the home folder.
bool sessionBusRuns()
{
    if (const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string_view(address).find("autolaunch:") == std::string_view::npos;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/')
        return false;
    struct stat st {
    };
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Shared with the worker, which may outlive the wait when the service does not answer.
struct Lookup {
    explicit Lookup(const SecretLibrary &l) : lib(l), cancellable(l.g_cancellable_new()) {}
    ~Lookup() { lib.g_object_unref(cancellable); }

    const SecretLibrary &lib;
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool done = false;
    KeyringResult result;
    GCancellable *cancellable;
};

void runLookup(const std::shared_ptr<Lookup> &lookup, const KeyringKey &key)
{
    const SecretLibrary &lib = lookup->lib;
    auto clear = [&lib](GError *&error) {
        if (error)
            lib.g_error_free(error);
        error = nullptr;
    };
    GError *error = nullptr;
    // GLib ends the whole process when its shared session bus connection closes (the bus
    // restarting, the session ending): the program would go with changes not yet saved.
    if (GDBusConnection *bus =
            lib.g_bus_get_sync(G_BUS_TYPE_SESSION, lookup->cancellable, &error)) {
        lib.g_dbus_connection_set_exit_on_close(bus, FALSE);
        lib.g_object_unref(bus);
    }
    clear(error);
    // Reaching the service is the step that hangs when no service is there.
    SecretService *service =
        lib.secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, lookup->cancellable, &error);
    clear(error);
    {
        std::lock_guard lock(lookup->mutex);
        lookup->reached = service != nullptr;
        if (!service) {
            lookup->result.answer = KeyringAnswer::NoService;
            lookup->done = true;
        }
    }
    lookup->changed.notify_all();
    if (!service)
        return;
    const char *attributes[] = {"application", "quenmarrow",         "host",
                                key.host.c_str(), "port",             key.port.c_str(),
                                "user",       key.user.c_str(),      "database",
                                key.database.c_str()};
    gchar *secret = lib.secret_password_lookup_sync(
        &PasswordSchema, lookup->cancellable, &error, attributes[0], attributes[1], attributes[2],
        attributes[3], attributes[4], attributes[5], attributes[6], attributes[7], attributes[8],
        attributes[9], nullptr);
    clear(error);
    KeyringAnswer answer = KeyringAnswer::Found;
    if (!secret) {
        // Nothing handed out: either nothing is stored, or it is and stayed locked. A search
        // that unlocks nothing tells the two apart without asking the user again.
        GList *items = lib.secret_password_search_sync(
            &PasswordSchema, SECRET_SEARCH_ALL, lookup->cancellable, &error, attributes[0],
            attributes[1], attributes[2], attributes[3], attributes[4], attributes[5],
            attributes[6], attributes[7], attributes[8], attributes[9], nullptr);
        clear(error);
        answer = items ? KeyringAnswer::Locked : KeyringAnswer::NoEntry;
        lib.g_list_free_full(items, lib.g_object_unref);
    }
    lib.g_object_unref(service);
    {
        std::lock_guard lock(lookup->mutex);
        if (secret)
            lookup->result.password = std::string(secret);
        lookup->result.answer = answer;
        lookup->done = true;
    }
    if (secret)
        lib.secret_password_free(secret); // wipes the copy
    lookup->changed.notify_all();
}

std::string trimmedValue(const ConnectionSettings &settings, const char *name)
{
    return std::string(trimmed(settings.params.value(name).value_or(std::string())));
}

} // namespace

KeyringResult keyringPassword(const KeyringKey &key, KeyringWait wait)
{
    if (!sessionBusRuns())
        return {KeyringAnswer::NoService, std::nullopt};
    const SecretLibrary *library = SecretLibrary::get();
    if (!library)
        return {KeyringAnswer::NoService, std::nullopt};
    auto lookup = std::make_shared<Lookup>(*library);
    std::thread([lookup, key] { runLookup(lookup, key); }).detach();

    std::unique_lock lock(lookup->mutex);
    const bool answered = lookup->changed.wait_for(lock, wait.reach, [&] {
        return lookup->reached || lookup->done;
    }) && lookup->changed.wait_for(lock, wait.lookup, [&] { return lookup->done; });
    if (!answered) {
        library->g_cancellable_cancel(lookup->cancellable);
        std::fputs((Messages::wording(ErrorKind::KeyringSlow) + "\n").c_str(), stderr);
        return {KeyringAnswer::NoAnswer, std::nullopt};
    }
    return std::move(lookup->result);
}

KeyringKey keyringKeyFor(const ConnectionSettings &settings)
{
    std::string port = trimmedValue(settings, "Port");
    return {trimmedValue(settings, "HostName"),
            port.empty() ? std::to_string(dbx::DefaultPort) : port,
            trimmedValue(settings, "User_Name"), trimmedValue(settings, "Database")};
}

KeyringAnswer addKeyringPassword(ConnectionSettings &settings, KeyringWait wait)
{
    if (settings.params.value("Password"))
        return KeyringAnswer::NotAsked;
    KeyringResult result = keyringPassword(keyringKeyFor(settings), wait);
    if (result.password)
        settings.params.set("Password", std::move(*result.password));
    return result.answer;
}

std::optional<Problem> keyringRefusal(KeyringAnswer answer, const KeyringKey &key,
                                      const Problem &refusal)
{
    switch (answer) {
    case KeyringAnswer::NotAsked:
    case KeyringAnswer::Found:
        return std::nullopt;
    case KeyringAnswer::NoService:
        return Problem(ErrorKind::KeyringNoService, {refusal}, refusal.serverCode);
    case KeyringAnswer::NoEntry:
        return Problem(ErrorKind::KeyringNoEntry,
                       {refusal, key.host, key.port, key.user, key.database}, refusal.serverCode);
    case KeyringAnswer::Locked:
        return Problem(ErrorKind::KeyringLocked,
                       {refusal, key.host, key.port, key.user, key.database}, refusal.serverCode);
    case KeyringAnswer::NoAnswer:
        return Problem(ErrorKind::KeyringNoAnswer, {refusal}, refusal.serverCode);
    }
    return std::nullopt;
}
