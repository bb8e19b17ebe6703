// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/Exceptions.h"

#include <utility>

// Each constructor is kept out of line so that its return address lies in the code that
// raised the error; the start-up failure box reports that address.
#define RAISE_SITE __builtin_extract_return_addr(__builtin_return_address(0))

__attribute__((noinline)) Exception::Exception(Problem problem)
    : Exception(std::move(problem), RAISE_SITE)
{
}

Exception::Exception(Problem problem, const void *address)
    : m_problem(std::move(problem)), m_message(englishText(m_problem)), m_address(address)
{
}

__attribute__((noinline)) EDatabaseError::EDatabaseError(Problem problem)
    : Exception(std::move(problem), RAISE_SITE)
{
}

__attribute__((noinline)) EDatabaseError::EDatabaseError(std::string message, int serverCode)
    : Exception(Problem(std::move(message), serverCode), RAISE_SITE)
{
}

EDatabaseError::EDatabaseError(Problem problem, const void *address)
    : Exception(std::move(problem), address)
{
}

__attribute__((noinline)) EDBClient::EDBClient(Problem problem)
    : EDatabaseError(std::move(problem), RAISE_SITE)
{
}

__attribute__((noinline)) EAbort::EAbort()
    : Exception(Problem(ErrorKind::OperationAborted), RAISE_SITE)
{
}

__attribute__((noinline)) EAbort::EAbort(Problem problem)
    : Exception(std::move(problem), RAISE_SITE)
{
}

std::string componentMessage(const std::string &component, const std::string &message)
{
    return component.empty() ? message : component + ": " + message;
}
