// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/ErrorKind.h"

#include <string>
#include <vector>

/// Where a library the program loads by itself (the driver module, the client library)
/// is taken from. An absolute path is taken as it is; a bare file name is looked for
/// beside the program, then in the system's library folders, never through
/// LD_LIBRARY_PATH or the current folder. Anything else (a relative path) is refused.
struct LibraryPath {
    std::string path; // absolute; empty when refused or not found
    Problem why;      // the loader-style reason when path is empty
};
LibraryPath findLibrary(const std::string &name);

/// The folders a bare name is looked for in, in order: the program's own, then the
/// system's library folders (that of the C library first) that exist.
std::vector<std::string> librarySearchFolders();

/// The empty or relative elements of a library search path such as LD_LIBRARY_PATH
/// ("" for an empty one), in order.
std::vector<std::string> unsafeSearchPathElements(const std::string &searchPath);
