// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/common/RootClient.h"

#include <mysql.h>

#include <stdexcept>

namespace rootclient
{

void Closer::operator()(st_mysql *m) const
{
    mysql_close(m);
}

Session connect(int port, const std::string &database, const std::string &what)
{
    // The session owns the handle before the login is tried, so a throw frees it too. The error
    // text is copied into the exception while the handle still lives.
    Session m(mysql_init(nullptr));
    // The character set is part of the login, so it must be set before connecting.
    mysql_optionsv(m.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m.get(), "127.0.0.1", "root", "",
                            database.empty() ? nullptr : database.c_str(),
                            static_cast<unsigned>(port), nullptr, 0))
        throw std::runtime_error("cannot reach " + what + ": " + mysql_error(m.get()));
    return m;
}

void run(st_mysql *m, const std::string &sql)
{
    if (mysql_real_query(m, sql.data(), sql.size()))
        throw std::runtime_error(sql + ": " + mysql_error(m));
    // A result left unread would make the next command on this session fail as out of sync.
    // Statements without rows give null here.
    if (MYSQL_RES *r = mysql_store_result(m))
        mysql_free_result(r);
}

std::vector<ServerRow> rows(st_mysql *m, const std::string &sql)
{
    if (mysql_real_query(m, sql.data(), sql.size()))
        throw std::runtime_error(sql + ": " + mysql_error(m));
    // A statement that yields no result set gives null here, and so an empty list.
    MYSQL_RES *r = mysql_store_result(m);
    std::vector<ServerRow> out;
    if (!r)
        return out;
    const unsigned n = mysql_num_fields(r);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        // The lengths hold for the current row only, so they are fetched again after each one.
        // Building the text by length keeps zero bytes inside a value.
        const unsigned long *lengths = mysql_fetch_lengths(r);
        ServerRow v;
        for (unsigned i = 0; i < n; ++i)
            v.push_back(row[i] ? std::optional<std::string>(std::string(row[i], lengths[i]))
                               : std::nullopt);
        out.push_back(std::move(v));
    }
    mysql_free_result(r);
    return out;
}

} // namespace rootclient
