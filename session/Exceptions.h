// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <exception>
#include <string>
#include <utility>

/// The error classes of the system. Each keeps its message, its class name (as the
/// start-up failure box prints it) and the code address where it was raised.
class Exception : public std::exception
{
  public:
    explicit Exception(std::string message);
    const char *what() const noexcept override { return m_message.c_str(); }
    const std::string &message() const { return m_message; }
    virtual const char *className() const { return "Exception"; }
    /// Where the error was raised: the return address of the constructor's caller.
    const void *raiseAddress() const { return m_address; }
    /// More about the cause for a terminal (such as the loader's reason), kept out of
    /// the message so that the message keeps its fixed text.
    const std::string &detail() const { return m_detail; }
    void setDetail(std::string detail) { m_detail = std::move(detail); }

  protected:
    Exception(std::string message, const void *address);

  private:
    std::string m_message;
    const void *m_address;
    std::string m_detail;
};

/// Dataset, field and driver errors. serverCode keeps the server's error number when
/// the error came from the server (0 otherwise).
class EDatabaseError : public Exception
{
  public:
    explicit EDatabaseError(std::string message, int serverCode = 0);
    const char *className() const override { return "EDatabaseError"; }
    int serverCode() const { return m_serverCode; }

  protected:
    EDatabaseError(std::string message, int serverCode, const void *address);

  private:
    int m_serverCode;
};

/// Errors of the record cache.
class EDBClient : public EDatabaseError
{
  public:
    explicit EDBClient(std::string message);
    const char *className() const override { return "EDBClient"; }
};

/// A silent abort: the error box shows nothing for it.
class EAbort : public Exception
{
  public:
    explicit EAbort(std::string message = "Operation aborted");
    const char *className() const override { return "EAbort"; }
};

/// "%s: %s": an error about a component carries the component's name in front.
std::string componentMessage(const std::string &component, const std::string &message);
