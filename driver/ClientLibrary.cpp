// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "driver/ClientLibrary.h"

#include <csignal>
#include <dlfcn.h>

namespace
{

// A write to a session that the server or Cancel has closed must fail with EPIPE, not end
// the program and the changes it holds. The client library's start-up ignores the signal
// today, but as its own choice, not a promise; a handler the program installed stays.
void ignoreBrokenPipe()
{
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace

std::shared_ptr<const ClientLibrary> ClientLibrary::load(const char *fileName, Said &error)
{
    // Never unloaded: the client library keeps process-wide state (its own start-up, per
    // thread buffers) that must not disappear while the program runs.
    void *handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        error = why ? Said(why) : Said(ErrorKind::CannotLoadLibrary, {fileName});
        return nullptr;
    }
    auto library = std::make_shared<ClientLibrary>();
#define QM_RESOLVE(name)                                                                           \
    library->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                     \
    if (!library->name) {                                                                          \
        error = Said(ErrorKind::LibraryLacksFunction, {fileName, #name});                          \
        return nullptr;                                                                            \
    }
    QM_CLIENT_FUNCTIONS(QM_RESOLVE)
#undef QM_RESOLVE
    ignoreBrokenPipe();
    return library;
}
