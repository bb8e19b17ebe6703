#include "app/Settings.h"

#include "data/Exceptions.h"
#include "data/HostList.h"
#include "data/Params.h"
#include "data/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string nonEmptyEnv(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeDir()
{
    std::string home = nonEmptyEnv("HOME");
    if (home.empty())
        if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    return home;
}

[[noreturn]] void badLine(const std::string &fileName, int lineNo, const std::string &what)
{
    throw Exception("Settings file " + fileName + ", line " + std::to_string(lineNo) + ": " + what);
}

std::string *connectionSetting(ConnectionSettings &s, std::string_view key)
{
    if (sameName(key, "ConnectionName"))
        return &s.connectionName;
    if (sameName(key, "DriverName"))
        return &s.driverName;
    if (sameName(key, "LibraryName"))
        return &s.libraryName;
    if (sameName(key, "GetDriverFunc"))
        return &s.getDriverFunc;
    if (sameName(key, "VendorLib"))
        return &s.vendorLib;
    return nullptr;
}

} // namespace

std::string settingsFilePath()
{
    if (std::string path = nonEmptyEnv("QUENMARROW_CONFIG"); !path.empty())
        return path;
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    std::string base = nonEmptyEnv("XDG_CONFIG_HOME");
    if (base.empty() || base.front() != '/')
        base = homeDir() + "/.config";
    return base + "/quenmarrow/connection.ini";
}

ConnectionSettings parseConnectionSettings(std::string_view text, const std::string &fileName)
{
    enum class Section { None, Connection, Params } section = Section::None;
    ConnectionSettings settings;
    if (text.starts_with("\xEF\xBB\xBF")) // editors on other systems write a BOM
        text.remove_prefix(3);

    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNo;

        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                badLine(fileName, lineNo, "a section header must end with \"]\"");
            const std::string_view name = trimmed(line.substr(1, line.size() - 2));
            if (sameName(name, "Connection"))
                section = Section::Connection;
            else if (sameName(name, "Params"))
                section = Section::Params;
            else
                badLine(fileName, lineNo, "unknown section [" + std::string(name) + "]");
            continue;
        }
        // Only the key is ever quoted back: the line may hold the password.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            badLine(fileName, lineNo, "expected name=value");
        const std::string key(trimmed(line.substr(0, eq)));
        std::string value(trimmed(line.substr(eq + 1)));
        if (key.empty())
            badLine(fileName, lineNo, "a setting has no name");

        switch (section) {
        case Section::None:
            badLine(fileName, lineNo, "\"" + key + "\" is outside [Connection] and [Params]");
        case Section::Connection:
            if (std::string *target = connectionSetting(settings, key))
                *target = std::move(value);
            else
                badLine(fileName, lineNo, "unknown setting \"" + key + "\" in [Connection]");
            break;
        case Section::Params:
            if (sameName(key, "HostName")) {
                try {
                    parseHostList(value);
                } catch (const HostListError &e) {
                    badLine(fileName, lineNo, "HostName: " + std::string(e.what()));
                }
            }
            // An empty value stays as an empty line, which the connection reads as missing.
            settings.params.set(key, std::move(value));
            break;
        }
    }
    return settings;
}

ConnectionSettings loadConnectionSettings(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return ConnectionSettings{};
        throw Exception("Cannot read settings file " + path + ": " + std::strerror(errno));
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        if (n < 0)
            throw Exception("Cannot read settings file " + path + ": " + std::strerror(error));
        break;
    }
    ConnectionSettings settings = parseConnectionSettings(text, path);
    // As ssh and libpq do: a password others can read deserves a word, not a refusal.
    struct stat st {
    };
    if (settings.params.value("Password") && ::stat(path.c_str(), &st) == 0 && (st.st_mode & 077))
        std::fprintf(stderr,
                     "Warning: settings file %s holds a password and other users can read it "
                     "(chmod 600 %s).\n",
                     path.c_str(), path.c_str());
    return settings;
}

ConnectionSettings loadConnectionSettings()
{
    return loadConnectionSettings(settingsFilePath());
}
