// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/Exceptions.h"

#include <utility>

// Each constructor is kept out of line so that its return address lies in the code that
// raised the error; the start-up failure box reports that address.
#define RAISE_SITE __builtin_extract_return_addr(__builtin_return_address(0))

__attribute__((noinline)) Exception::Exception(std::string message)
    : m_message(std::move(message)), m_address(RAISE_SITE)
{
}

Exception::Exception(std::string message, const void *address)
    : m_message(std::move(message)), m_address(address)
{
}

__attribute__((noinline)) EDatabaseError::EDatabaseError(std::string message, int serverCode)
    : Exception(std::move(message), RAISE_SITE), m_serverCode(serverCode)
{
}

EDatabaseError::EDatabaseError(std::string message, int serverCode, const void *address)
    : Exception(std::move(message), address), m_serverCode(serverCode)
{
}

__attribute__((noinline)) EDBClient::EDBClient(std::string message)
    : EDatabaseError(std::move(message), 0, RAISE_SITE)
{
}

__attribute__((noinline)) EAbort::EAbort(std::string message)
    : Exception(std::move(message), RAISE_SITE)
{
}

std::string componentMessage(const std::string &component, const std::string &message)
{
    return component.empty() ? message : component + ": " + message;
}
