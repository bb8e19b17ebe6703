// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/ServerCalls.h"

#include "session/SQLConnection.h"

std::shared_ptr<ConnectionRequest> ServerCalls::run(TSQLConnection &connection,
                                                    ConnectionRequest::Work work)
{
    auto request = m_thread.run(std::move(work), [&connection] { connection.interrupt(); });
    connection.clearInterrupt();
    return request;
}

std::shared_ptr<ConnectionRequest> ServerCalls::submit(TSQLConnection &connection,
                                                       ConnectionRequest::Work work)
{
    return m_thread.submit(std::move(work), [&connection] { connection.interrupt(); });
}

void ServerCalls::await(TSQLConnection &connection, ConnectionRequest &request) noexcept
{
    ConnectionThread::await(request);
    connection.clearInterrupt();
}
