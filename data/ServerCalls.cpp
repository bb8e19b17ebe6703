// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/ServerCalls.h"

#include "data/SimpleDataSet.h"
#include "session/SQLConnection.h"

void ServerCalls::hold()
{
    if (m_holds++ == 0 && busyChanged)
        busyChanged();
}

void ServerCalls::release() noexcept
{
    if (--m_holds == 0 && busyChanged)
        busyChanged();
}

std::shared_ptr<ConnectionRequest> ServerCalls::run(TSQLConnection &connection,
                                                    ConnectionRequest::Work work)
{
    // Nothing nests inside a call: a request that reached here during another one's wait
    // would send the same change log twice, or cut the call that runs.
    if (busy())
        throw EDataSetBusy();
    Hold held(*this);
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
    Hold held(*this);
    ConnectionThread::await(request);
    connection.clearInterrupt();
}
