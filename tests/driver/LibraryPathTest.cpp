// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Where the driver module and the client library are loaded from: absolute paths only.
#include "session/LibraryPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

// Checks that findLibrary yields an absolute path, or an empty one with the reason in why.
// Absolute names, bare names and relative paths each have a test. Another plants a file in a
// temporary folder to show that neither the current folder nor LD_LIBRARY_PATH is searched, and
// the last covers the splitting of a search path.
bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.rfind(prefix, 0) == 0;
}

TEST(LibraryPath, AbsolutePathIsTakenAsItIs)
{
    EXPECT_EQ(findLibrary("/opt/qm/libdbexpmysql.so").path, "/opt/qm/libdbexpmysql.so");
}

TEST(LibraryPath, BareNameIsFoundInTheSystemsFolders)
{
    const LibraryPath found = findLibrary("libmariadb.so.3");
    ASSERT_FALSE(found.path.empty()) << englishText(found.why);
    EXPECT_EQ(found.path.front(), '/');
    EXPECT_TRUE(std::filesystem::exists(found.path));
}

TEST(LibraryPath, RelativePathIsRefused)
{
    for (const char *name : {"./libmariadb.so.3", "lib/libmariadb.so.3", "../x.so"}) {
        const LibraryPath found = findLibrary(name);
        EXPECT_TRUE(found.path.empty()) << name;
        EXPECT_NE(englishText(found.why).find("a relative path"), std::string::npos)
            << englishText(found.why);
    }
}

// A library in the current folder, or in a folder LD_LIBRARY_PATH names, is not one of
// the program's own.
TEST(LibraryPath, CurrentFolderAndSearchPathAreNotLookedIn)
{
    // mkdtemp overwrites the X characters in place, so the template must be a writable array.
    char tmpl[] = "/tmp/qm-libpath-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/libqmplanted.so.1") << "not really a library";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const char *old = std::getenv("LD_LIBRARY_PATH");
    const std::string saved = old ? old : "";
    // The leading colon adds an empty element, which the dynamic loader reads as the current
    // folder, so the planted folder is named in two ways.
    setenv("LD_LIBRARY_PATH", (":" + dir).c_str(), 1);
    const LibraryPath found = findLibrary("libqmplanted.so.1");
    // Environment and current folder belong to the whole process, so both are put back before the
    // checks, and the folder is left before it is deleted.
    old ? setenv("LD_LIBRARY_PATH", saved.c_str(), 1) : unsetenv("LD_LIBRARY_PATH");
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(found.path.empty()) << found.path;
    EXPECT_TRUE(
        startsWith(englishText(found.why), "libqmplanted.so.1: cannot open shared object file"))
        << englishText(found.why);
    for (const std::string &folder : librarySearchFolders())
        EXPECT_EQ(folder.front(), '/') << folder;
}

TEST(LibraryPath, UnsafeSearchPathElements)
{
    EXPECT_TRUE(unsafeSearchPathElements("/a:/b/c").empty());
    // Both ':' and ';' separate elements: the text splits into "/a", "", "b", "./c" and "", and
    // the ones that are not absolute come back in order.
    EXPECT_EQ(unsafeSearchPathElements("/a::b;./c:"),
              (std::vector<std::string>{"", "b", "./c", ""}));
}

} // namespace
