#include "app/Keyring.h"

#include "session/Text.h"

#include <libsecret/secret.h>

#include "ui/Messages.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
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

// Shared with the worker, which may outlive the wait when the service does not answer.
struct Lookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool done = false;
    std::optional<std::string> password;
    GCancellable *cancellable = g_cancellable_new();

    ~Lookup() { g_object_unref(cancellable); }
};

void runLookup(const std::shared_ptr<Lookup> &lookup, const KeyringKey &key)
{
    GError *error = nullptr;
    // Reaching the service is the step that hangs when no service is there.
    SecretService *service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, lookup->cancellable, &error);
    {
        std::lock_guard lock(lookup->mutex);
        lookup->reached = service != nullptr;
        lookup->done = service == nullptr;
    }
    lookup->changed.notify_all();
    g_clear_error(&error);
    if (!service)
        return;
    gchar *secret = secret_password_lookup_sync(
        &PasswordSchema, lookup->cancellable, &error, "application", "quenmarrow", "host",
        key.host.c_str(), "port", key.port.c_str(), "user", key.user.c_str(), "database",
        key.database.c_str(), nullptr);
    g_clear_error(&error);
    g_object_unref(service);
    {
        std::lock_guard lock(lookup->mutex);
        if (secret)
            lookup->password = std::string(secret);
        lookup->done = true;
    }
    secret_password_free(secret); // wipes the copy
    lookup->changed.notify_all();
}

std::string trimmedValue(const ConnectionSettings &settings, const char *name)
{
    return std::string(trimmed(settings.params.value(name).value_or(std::string())));
}

} // namespace

std::optional<std::string> keyringPassword(const KeyringKey &key, KeyringWait wait)
{
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, key] { runLookup(lookup, key); }).detach();

    std::unique_lock lock(lookup->mutex);
    const bool answered = lookup->changed.wait_for(lock, wait.reach, [&] {
        return lookup->reached || lookup->done;
    }) && lookup->changed.wait_for(lock, wait.lookup, [&] { return lookup->done; });
    if (!answered) {
        g_cancellable_cancel(lookup->cancellable);
        std::fputs(Messages::translate(
                       std::string("Note: the desktop's secret service did not answer in time; "
                                   "going on without a password from it.\n"))
                       .c_str(),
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
