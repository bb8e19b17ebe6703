// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// The client library's functions, found by name in the library the program names
// (VendorLib). The headers give the types only: nothing here links the library.

#include <mysql.h>

#include "driver/Sentences.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Lists the library calls the program uses and turns them into a table of function pointers, with
// an owner for the handles those calls return. The list is expanded once to declare a pointer for
// each name and once in load to look each up, so adding a name here is enough to do both. Each
// name must be declared in mysql.h, which supplies its type, and exported by the library, or load
// fails as a whole. The _start and _cont calls belong to MariaDB Connector/C's non-blocking
// interface. Handles come from calls through the table and go back through it when their
// ClientHandle ends.
#define QM_CLIENT_FUNCTIONS(X)                                                                     \
    X(mysql_init)                                                                                  \
    X(mysql_close)                                                                                 \
    X(mysql_options)                                                                               \
    X(mysql_real_connect)                                                                          \
    X(mysql_real_connect_start)                                                                    \
    X(mysql_real_connect_cont)                                                                     \
    X(mysql_get_timeout_value_ms)                                                                  \
    X(mysql_error)                                                                                 \
    X(mysql_errno)                                                                                 \
    X(mysql_get_ssl_cipher)                                                                        \
    X(mysql_get_character_set_info)                                                                \
    X(mysql_real_query)                                                                            \
    X(mysql_field_count)                                                                           \
    X(mysql_affected_rows)                                                                         \
    X(mysql_use_result)                                                                            \
    X(mysql_num_fields)                                                                            \
    X(mysql_fetch_field_direct)                                                                    \
    X(mysql_fetch_row)                                                                             \
    X(mysql_fetch_lengths)                                                                         \
    X(mysql_free_result)                                                                           \
    X(mysql_stmt_init)                                                                             \
    X(mysql_stmt_prepare)                                                                          \
    X(mysql_stmt_param_count)                                                                      \
    X(mysql_stmt_bind_param)                                                                       \
    X(mysql_stmt_execute)                                                                          \
    X(mysql_stmt_affected_rows)                                                                    \
    X(mysql_stmt_field_count)                                                                      \
    X(mysql_stmt_result_metadata)                                                                  \
    X(mysql_stmt_bind_result)                                                                      \
    X(mysql_stmt_fetch)                                                                            \
    X(mysql_stmt_fetch_column)                                                                     \
    X(mysql_stmt_free_result)                                                                      \
    X(mysql_stmt_error)                                                                            \
    X(mysql_stmt_errno)                                                                            \
    X(mysql_stmt_close)                                                                            \
    X(mysql_thread_id)                                                                             \
    X(mysql_get_socket)                                                                            \
    X(mysql_client_register_plugin)                                                                \
    X(mysql_client_find_plugin)

// A default-made table holds only null pointers; load hands one out only after every pointer is
// filled, and then as const, so users can call through it without checking each pointer.
struct ClientLibrary {
// The leading :: picks the function from mysql.h rather than the member of the same name being
// declared, so the pointer gets exactly the header's signature.
#define QM_DECLARE(name) decltype(&::name) name = nullptr;
    QM_CLIENT_FUNCTIONS(QM_DECLARE)
#undef QM_DECLARE

    /// Loads the library and finds every function; nullptr with why in `error` when the
    /// library cannot be loaded or lacks one of them.
    static std::shared_ptr<const ClientLibrary> load(const char *fileName, Said &error);
};

/// Owns one client-library handle (a session, a statement, a result) and frees it with the
/// library's own call; keeps the library it came from alive as long as the handle.
template <typename Handle, auto Free> class ClientHandle
{
  public:
    // Empty: both the library and the handle are null, and destroying it calls nothing.
    ClientHandle() = default;
    // Takes over the handle, so the caller must not free it. A null handle is accepted and tests
    // false, which lets a failed library call be wrapped first and checked afterwards. A non-null
    // one needs a non-null api, since reset calls through it.
    ClientHandle(std::shared_ptr<const ClientLibrary> api, Handle *handle)
        : m_api(std::move(api)), m_handle(handle)
    {
    }
    // The source is left with a null handle, so exactly one of the two objects frees it.
    ClientHandle(ClientHandle &&other) noexcept
        : m_api(std::move(other.m_api)), m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    ClientHandle &operator=(ClientHandle &&other) noexcept
    {
        // Without this test, moving an object onto itself would free the handle it is meant to
        // keep.
        if (this != &other) {
            // Must come before m_api is replaced: the old handle has to be freed through the
            // library it came from.
            reset();
            m_api = std::move(other.m_api);
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    // A copy would free the same handle a second time.
    ClientHandle(const ClientHandle &) = delete;
    ClientHandle &operator=(const ClientHandle &) = delete;
    // The body runs before the members are destroyed, so m_api still holds the table when the
    // handle is freed.
    ~ClientHandle() { reset(); }

    // Only lends the pointer; it is invalid once this object is reset, assigned to or destroyed.
    Handle *get() const { return m_handle; }
    // Explicit, so a handle works in a condition but does not turn into a number or compare by
    // accident.
    explicit operator bool() const { return m_handle != nullptr; }
    // Frees the handle early and may be called again, as the second call finds null. The library
    // reference stays until the object is destroyed or assigned to.
    void reset() noexcept
    {
        // Free names a member of ClientLibrary, not a function: ->* reads that pointer from this
        // handle's own table, and the result is called. For a SessionHandle this amounts to
        // m_api->mysql_close(m_handle). The test also protects an empty object, whose m_api is
        // null.
        if (m_handle)
            (m_api.get()->*Free)(m_handle);
        m_handle = nullptr;
    }

  private:
    // Shared by the handles of one library, so the table outlives the last of them even if the
    // code that loaded it has let go.
    std::shared_ptr<const ClientLibrary> m_api;
    Handle *m_handle = nullptr;
};

using SessionHandle = ClientHandle<MYSQL, &ClientLibrary::mysql_close>;
using StatementHandle = ClientHandle<MYSQL_STMT, &ClientLibrary::mysql_stmt_close>;
using ResultHandle = ClientHandle<MYSQL_RES, &ClientLibrary::mysql_free_result>;
