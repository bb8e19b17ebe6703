#pragma once

// The client library's functions, found by name in the library the program names
// (VendorLib). The headers give the types only: nothing here links the library.

#include <mysql.h>

#include <memory>
#include <string>

#define QM_CLIENT_FUNCTIONS(X)                                                                     \
    X(mysql_init)                                                                                  \
    X(mysql_close)                                                                                 \
    X(mysql_options)                                                                               \
    X(mysql_real_connect)                                                                          \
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
    X(mysql_stmt_close)

struct ClientLibrary {
#define QM_DECLARE(name) decltype(&::name) name = nullptr;
    QM_CLIENT_FUNCTIONS(QM_DECLARE)
#undef QM_DECLARE

    /// Loads the library and finds every function; nullptr with why in `error` when the
    /// library cannot be loaded or lacks one of them.
    static std::shared_ptr<const ClientLibrary> load(const char *fileName, std::string &error);
};
