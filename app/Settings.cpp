// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "app/Settings.h"

#include "data/TerminalText.h"
#include "session/DriverApi.h"
#include "session/Exceptions.h"
#include "session/HostList.h"
#include "session/LibraryPath.h"
#include "session/Params.h"
#include "session/Text.h"
#include "ui/Messages.h"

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
#include <unordered_map>

namespace
{

// Finds the settings file, reads it within a size limit and turns its INI text into connection
// settings. The path comes from the environment; the loader checks the opened file, collects its
// bytes and hands them to the parser, which lays each line over the defaults and stops with an
// exception at the first bad one. Only after a successful parse do the warnings about files open
// to other users go to stderr.
constexpr std::size_t MaxSettingsFileSize = 1024 * 1024;

// An unset variable and an empty one both give "", so callers treat them alike.
std::string nonEmptyEnv(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// HOME wins over the user database; the result is empty when neither gives a folder.
std::string homeDir()
{
    std::string home = nonEmptyEnv("HOME");
    if (home.empty())
        if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    return home;
}

/// Whether name may be shown: letters, digits, "_", at most 64 characters. Anything else
/// may be a mistyped line holding a password, or junk too long to show; the file and line
/// number find it.
bool plainName(std::string_view name)
{
    constexpr std::size_t MaxShown = 64;
    return !name.empty() && name.size() <= MaxShown &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
           });
}

/// The sentence that names the setting when it is a plain name, else the one that does not.
Problem aboutName(std::string_view name, ErrorKind named, ErrorKind unnamed)
{
    return plainName(name) ? Problem(named, {std::string(name)}) : Problem(unnamed);
}

[[noreturn]] void badLine(const std::string &fileName, int lineNo, Problem what)
{
    throw Exception(
        Problem(ErrorKind::SettingsLineFault, {fileName, std::to_string(lineNo), std::move(what)}));
}

// The pointer leads into s, so it is good only as long as s is; nullptr means the name is not
// known here.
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

/// As for the settings file: a private key others can read deserves a word.
void warnIfKeyReadable(const ConnectionSettings &settings)
{
    const std::string key(trimmed(settings.params.value("SslKey").value_or(std::string())));
    struct stat st {
    };
    if (key.empty() || ::stat(key.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 077))
        return;
    std::fprintf(
        stderr, "%s\n",
        terminalSafe(Messages::wording(Problem(ErrorKind::ReadableKeyFile, {key, key}))).c_str());
}

/// Refuses a file that someone else could have written: it names the libraries the
/// program loads (LibraryName, VendorLib, GetDriverFunc) and the server the password goes
/// to (HostName). It must be the user's own, its folder the user's or root's, and neither
/// writable by others (a folder with the sticky bit, like /tmp, keeps its files to their
/// owners).
void refuseIfOthersCanWrite(const std::string &path, const struct stat &file)
{
    const uid_t me = ::getuid();
    if (file.st_uid != me)
        throw Exception(Problem(ErrorKind::SettingsFileNotOwn, {path}));
    if (file.st_mode & 022)
        throw Exception(Problem(ErrorKind::SettingsFileWritable, {path, path}));
    // The folder of the file itself, a link followed.
    char *real = ::realpath(path.c_str(), nullptr);
    std::string resolved = real ? real : path;
    std::free(real);
    std::string folder = ".";
    if (const std::size_t slash = resolved.rfind('/'); slash != std::string::npos)
        folder = slash == 0 ? "/" : resolved.substr(0, slash);
    struct stat dir {
    };
    if (::stat(folder.c_str(), &dir) != 0)
        return;
    if (dir.st_uid != me && dir.st_uid != 0)
        throw Exception(Problem(ErrorKind::SettingsFolderNotOwn, {path, folder}));
    if ((dir.st_mode & 022) && !(dir.st_mode & S_ISVTX))
        throw Exception(Problem(ErrorKind::SettingsFolderWritable, {path, folder, folder}));
}

} // namespace

void warnAboutLibrarySearchPath()
{
    // An empty LD_LIBRARY_PATH is ignored by the loader; an empty element of one that is
    // set means the current folder.
    const char *value = std::getenv("LD_LIBRARY_PATH");
    if (!value || !*value || unsafeSearchPathElements(value).empty())
        return;
    std::fprintf(stderr, "%s\n",
                 terminalSafe(Messages::wording(Problem(ErrorKind::LibrarySearchPathWarning,
                                                        {std::string(value)})))
                     .c_str());
}

std::string settingsFilePath()
{
    // This path is taken as it stands, even a relative one, with nothing appended.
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

    // One lookup per line by folded name keeps a long file linear.
    auto lines = settings.params.lines();
    std::unordered_map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < lines.size(); ++i)
        byName.emplace(asciiLowered(lines[i].first), i);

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
                badLine(fileName, lineNo, ErrorKind::SectionHeaderUnclosed);
            const std::string_view name = trimmed(line.substr(1, line.size() - 2));
            if (sameName(name, "Connection"))
                section = Section::Connection;
            else if (sameName(name, "Params"))
                section = Section::Params;
            else
                badLine(fileName, lineNo,
                        aboutName(name, ErrorKind::UnknownSectionNamed, ErrorKind::UnknownSection));
            continue;
        }
        // A line may hold the password: only a plain name is ever quoted back.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            badLine(fileName, lineNo, ErrorKind::ExpectedNameValue);
        const std::string_view key = trimmed(line.substr(0, eq));
        std::string value(trimmed(line.substr(eq + 1)));
        if (key.empty())
            badLine(fileName, lineNo, ErrorKind::SettingWithoutName);

        switch (section) {
        case Section::None:
            badLine(fileName, lineNo,
                    aboutName(key, ErrorKind::SettingOutsideSectionNamed,
                              ErrorKind::SettingOutsideSection));
        case Section::Connection:
            if (std::string *target = connectionSetting(settings, key))
                *target = std::move(value);
            else
                badLine(fileName, lineNo,
                        aboutName(key, ErrorKind::UnknownConnectionSettingNamed,
                                  ErrorKind::UnknownConnectionSetting));
            break;
        case Section::Params: {
            if (sameName(key, "HostName")) {
                try {
                    parseHostList(value);
                } catch (const HostListError &e) {
                    badLine(fileName, lineNo, Problem(ErrorKind::HostNameFault, {e.problem()}));
                }
            }
            for (const char *limit : {"ConnectTimeout", "ReadTimeout", "WriteTimeout"})
                if (sameName(key, limit) && !value.empty() &&
                    !numberIn(value, 1, dbx::MaxTimeLimitSeconds))
                    badLine(fileName, lineNo,
                            Problem(ErrorKind::BadTimeLimitSetting,
                                    {limit, std::to_string(dbx::MaxTimeLimitSeconds)}));
            // Checked here, where file and line are known; the value is never shown.
            if (sameName(key, "Port") && !value.empty() && !numberIn(value, 1, 65535))
                badLine(fileName, lineNo, ErrorKind::BadPortSetting);
            // An empty value stays as an empty line, which the connection reads as missing.
            auto [at, added] = byName.emplace(asciiLowered(key), lines.size());
            if (added)
                lines.emplace_back(std::string(key), std::move(value));
            else
                lines[at->second].second = std::move(value);
            break;
        }
        }
    }
    settings.params = Params(std::move(lines));
    return settings;
}

ConnectionSettings loadConnectionSettings(const std::string &path)
{
    // Non-blocking, so that a FIFO cannot hold the start; refused below as not a file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return ConnectionSettings{};
        throw Exception(Problem(ErrorKind::UnreadableSettingsFile, {path, std::strerror(errno)}));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        throw Exception(Problem(ErrorKind::UnreadableSettingsFile, {path, std::strerror(errno)}));
    if (!S_ISREG(st.st_mode))
        throw Exception(Problem(ErrorKind::UnreadableSettingsFile,
                                {path, S_ISDIR(st.st_mode) ? Problem(std::strerror(EISDIR))
                                                           : Problem(ErrorKind::NotARegularFile)}));
    if (st.st_size > static_cast<off_t>(MaxSettingsFileSize))
        throw Exception(Problem(ErrorKind::SettingsFileTooLarge, {path}));
    refuseIfOthersCanWrite(path, st);

    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            // The file may grow while it is read.
            if (text.size() > MaxSettingsFileSize)
                throw Exception(Problem(ErrorKind::SettingsFileTooLarge, {path}));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Exception(
                Problem(ErrorKind::UnreadableSettingsFile, {path, std::strerror(errno)}));
        break;
    }
    ConnectionSettings settings = parseConnectionSettings(text, path);
    // As ssh and libpq do: a password others can read deserves a word, not a refusal.
    if (settings.params.value("Password") && (st.st_mode & 077))
        std::fprintf(
            stderr, "%s\n",
            terminalSafe(Messages::wording(Problem(ErrorKind::ReadableSettingsFile, {path, path})))
                .c_str());
    warnIfKeyReadable(settings);
    return settings;
}

ConnectionSettings loadConnectionSettings()
{
    warnAboutLibrarySearchPath();
    return loadConnectionSettings(settingsFilePath());
}
