#include "app/Keyring.h"

#include "session/Text.h"

#include <libsecret/secret.h>

#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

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

// The keyring's client library and the GLib object system under it, loaded at the first
// lookup rather than with the program: a start whose settings hold the password never
// loads them. Never unloaded: a lookup that did not answer in time may still be running.
struct SecretLibrary {
    decltype(&::secret_service_get_sync) serviceGetSync = nullptr;
    decltype(&::secret_password_lookup_sync) passwordLookupSync = nullptr;
    decltype(&::secret_password_free) passwordFree = nullptr;
    decltype(&::g_cancellable_new) cancellableNew = nullptr;
    decltype(&::g_cancellable_cancel) cancellableCancel = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    decltype(&::g_clear_error) clearError = nullptr;

    /// nullptr when the library or one of its functions is missing.
    static const SecretLibrary *get()
    {
        static const SecretLibrary *loaded = [] () -> const SecretLibrary * {
            void *handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return nullptr;
            static SecretLibrary library;
            bool complete = true;
            auto find = [&](auto &function, const char *name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                    ::dlsym(handle, name));
                complete = complete && function;
            };
            find(library.serviceGetSync, "secret_service_get_sync");
            find(library.passwordLookupSync, "secret_password_lookup_sync");
            find(library.passwordFree, "secret_password_free");
            find(library.cancellableNew, "g_cancellable_new");
            find(library.cancellableCancel, "g_cancellable_cancel");
            find(library.objectUnref, "g_object_unref");
            find(library.clearError, "g_clear_error");
            return complete ? &library : nullptr;
        }();
        return loaded;
    }
};

// Shared with the worker, which may outlive the wait when the service does not answer.
struct Lookup {
    explicit Lookup(const SecretLibrary &library) : api(library) {}
    const SecretLibrary &api;
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool done = false;
    std::optional<std::string> password;
    GCancellable *cancellable = api.cancellableNew();

    ~Lookup() { api.objectUnref(cancellable); }
};

void runLookup(const std::shared_ptr<Lookup> &lookup, const KeyringKey &key)
{
    const SecretLibrary &api = lookup->api;
    GError *error = nullptr;
    // Reaching the service is the step that hangs when no service is there.
    SecretService *service =
        api.serviceGetSync(SECRET_SERVICE_OPEN_SESSION, lookup->cancellable, &error);
    {
        std::lock_guard lock(lookup->mutex);
        lookup->reached = service != nullptr;
        lookup->done = service == nullptr;
    }
    lookup->changed.notify_all();
    api.clearError(&error);
    if (!service)
        return;
    gchar *secret = api.passwordLookupSync(
        &PasswordSchema, lookup->cancellable, &error, "application", "quenmarrow", "host",
        key.host.c_str(), "port", key.port.c_str(), "user", key.user.c_str(), "database",
        key.database.c_str(), nullptr);
    api.clearError(&error);
    api.objectUnref(service);
    {
        std::lock_guard lock(lookup->mutex);
        if (secret)
            lookup->password = std::string(secret);
        lookup->done = true;
    }
    api.passwordFree(secret); // wipes the copy
    lookup->changed.notify_all();
}

std::string trimmedValue(const ConnectionSettings &settings, const char *name)
{
    return std::string(trimmed(settings.params.value(name).value_or(std::string())));
}

} // namespace

std::optional<std::string> keyringPassword(const KeyringKey &key, KeyringWait wait)
{
    const SecretLibrary *library = SecretLibrary::get();
    if (!library) {
        std::fputs("Note: the desktop's keyring library (libsecret-1.so.0) could not be loaded; "
                   "going on without a password from it.\n",
                   stderr);
        return std::nullopt;
    }
    auto lookup = std::make_shared<Lookup>(*library);
    std::thread([lookup, key] { runLookup(lookup, key); }).detach();

    std::unique_lock lock(lookup->mutex);
    const bool answered = lookup->changed.wait_for(lock, wait.reach, [&] {
        return lookup->reached || lookup->done;
    }) && lookup->changed.wait_for(lock, wait.lookup, [&] { return lookup->done; });
    if (!answered) {
        library->cancellableCancel(lookup->cancellable);
        std::fputs("Note: the desktop's secret service did not answer in time; going on without "
                   "a password from it.\n",
                   stderr);
        return std::nullopt;
    }
    return std::move(lookup->password);
}

KeyringKey keyringKeyFor(const ConnectionSettings &settings)
{
    std::string port = trimmedValue(settings, "Port");
    return {trimmedValue(settings, "HostName"), port.empty() ? "3306" : port,
            trimmedValue(settings, "User_Name"), trimmedValue(settings, "Database")};
}

void addKeyringPassword(ConnectionSettings &settings, KeyringWait wait)
{
    if (settings.params.value("Password"))
        return;
    if (auto password = keyringPassword(keyringKeyFor(settings), wait))
        settings.params.set("Password", std::move(*password));
}
