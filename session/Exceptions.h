// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/ErrorKind.h"

#include <exception>
#include <string>
#include <utility>

/// The error classes of the system. Each carries the error as a value (its kind, what is
/// filled in, the server's number and text: see ErrorKind.h), its class name (as the
/// start-up failure box prints it) and the code address where it was raised. The words
/// are chosen where the error meets the user (Messages::wording); message() and what()
/// hold the English text.
class Exception : public std::exception
{
  public:
    /// A Problem, or a finished sentence, which is shown as written in every language.
    explicit Exception(Problem problem);
    const char *what() const noexcept override { return m_message.c_str(); }
    const std::string &message() const { return m_message; }
    const Problem &problem() const { return m_problem; }
    virtual const char *className() const { return "Exception"; }
    /// Where the error was raised: the return address of the constructor's caller.
    const void *raiseAddress() const { return m_address; }
    /// More about the cause for a terminal (such as the loader's reason), kept out of
    /// the message so that the message keeps its fixed text.
    const Problem &detail() const { return m_detail; }
    void setDetail(Problem detail) { m_detail = std::move(detail); }

  protected:
    Exception(Problem problem, const void *address);

  private:
    Problem m_problem;
    std::string m_message;
    const void *m_address;
    Problem m_detail;
};

/// Dataset, field and driver errors. serverCode() is the server's error number when the
/// error came from the server (0 otherwise).
class EDatabaseError : public Exception
{
  public:
    explicit EDatabaseError(Problem problem);
    /// A finished sentence, shown as written (kind Text), with the server's number.
    EDatabaseError(std::string message, int serverCode);
    const char *className() const override { return "EDatabaseError"; }
    int serverCode() const { return problem().serverCode; }

  protected:
    EDatabaseError(Problem problem, const void *address);
};

/// Errors of the record cache.
class EDBClient : public EDatabaseError
{
  public:
    explicit EDBClient(Problem problem);
    const char *className() const override { return "EDBClient"; }
};

/// A silent abort: the error box shows nothing for it.
class EAbort : public Exception
{
  public:
    EAbort();
    explicit EAbort(Problem problem);
    const char *className() const override { return "EAbort"; }
};

/// "%s: %s": an error about a component carries the component's name in front (for a
/// sentence that has no kind of its own yet; the kinds about a component hold their "%1: ").
std::string componentMessage(const std::string &component, const std::string &message);
