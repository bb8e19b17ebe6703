// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/LibraryPath.h"

#include "session/Text.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>

namespace
{

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

bool isFolder(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::vector<std::string> librarySearchFolders()
{
    std::vector<std::string> folders;
    // A folder met twice keeps its first place, so the order of the calls below is the search
    // order; empty, relative or non-existent folders are left out.
    auto add = [&folders](const std::string &folder) {
        if (!folder.empty() && folder.front() == '/' &&
            std::find(folders.begin(), folders.end(), folder) == folders.end() && isFolder(folder))
            folders.push_back(folder);
    };
    add(folderOf(executablePath()));
    // The C library's folder is the system's own (on Debian /usr/lib/<triplet>); the
    // loader's defaults follow.
    std::string libc;
    Dl_info info{};
    // dladdr names the file that holds fopen, which gives the folder of the C library this process
    // runs with. If either lookup fails, libc stays empty and add ignores it.
    if (void *symbol = dlsym(RTLD_DEFAULT, "fopen");
        symbol && dladdr(symbol, &info) && info.dli_fname)
        libc = folderOf(info.dli_fname);
    add(libc);
    // "/usr/lib/x86_64-linux-gnu" gives "x86_64-linux-gnu". With libc empty, rfind returns npos,
    // npos + 1 wraps to 0 and the triplet is empty, so nothing is added.
    if (const std::string triplet = libc.substr(libc.rfind('/') + 1);
        triplet.find("-linux-") != std::string::npos) {
        add("/usr/lib/" + triplet);
        add("/lib/" + triplet);
    }
    for (const char *folder : {"/usr/lib64", "/lib64", "/usr/lib", "/lib"})
        add(folder);
    return folders;
}

LibraryPath findLibrary(const std::string &name)
{
    LibraryPath found;
    // Existence is not checked here: a wrong absolute path shows up only when the caller uses it.
    if (!name.empty() && name.front() == '/') {
        found.path = name;
        return found;
    }
    if (name.find('/') != std::string::npos) {
        found.why = Problem(ErrorKind::RelativeLibraryPath, {name});
        return found;
    }
    const std::vector<std::string> folders = librarySearchFolders();
    for (const std::string &folder : folders) {
        const std::string candidate = folder + "/" + name;
        struct stat st {
        };
        // The first match in folder order wins; a folder of that name is passed over. With an
        // empty name the candidate is the search folder itself, so the search ends in
        // LibraryNotFound.
        if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            found.path = candidate;
            return found;
        }
    }
    std::string list;
    for (const std::string &folder : folders)
        list += (list.empty() ? "" : ", ") + folder;
    found.why = Problem(ErrorKind::LibraryNotFound, {name, list});
    return found;
}

std::vector<std::string> unsafeSearchPathElements(const std::string &searchPath)
{
    // The loader splits on ":" and ";"; an empty element means the current folder.
    std::vector<std::string> unsafe;
    std::size_t start = 0;
    for (;;) {
        // "/a::b" splits into "/a", "" and "b", and the last two are returned. After a trailing
        // separator start equals the length, where substr still gives an empty element.
        const std::size_t end = searchPath.find_first_of(":;", start);
        const std::string element =
            searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (element.empty() || element.front() != '/')
            unsafe.push_back(element);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return unsafe;
}
