// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/DriverError.h"

#include <string>

// Turns a failed driver call into a Problem: a line for the status, then one for the object's own
// message. If both are missing, the last message is repeated, and failing that the bare status
// number is given. Text marks a status without a short text.
ErrorKind driverStatusKind(dbx::Status status)
{
    switch (status) {
    case dbx::ErrNoMemory:
        return ErrorKind::StatusNoMemory;
    case dbx::ErrInvalidHandle:
        return ErrorKind::StatusInvalidHandle;
    case dbx::ErrNotSupported:
        return ErrorKind::StatusNotSupported;
    case dbx::ErrInvalidParam:
        return ErrorKind::StatusInvalidParam;
    case dbx::ErrInvalidLogin:
        return ErrorKind::StatusInvalidLogin;
    case dbx::ErrConnectionFailed:
        return ErrorKind::StatusConnectionFailed;
    case dbx::ErrClientLibrary:
        return ErrorKind::StatusClientLibrary;
    default:
        return ErrorKind::Text;
    }
}

const char *driverStatusText(dbx::Status status)
{
    const ErrorKind kind = driverStatusKind(status);
    return kind == ErrorKind::Text ? nullptr : sourceText(kind);
}

// A kind other than Text counts as a message even when its text is empty.
bool isEmpty(const Problem &message)
{
    return message.kind == ErrorKind::Text && message.text.empty();
}

// True exactly when driverError builds Lines from status and own, without needing last.
bool driverErrorComposes(dbx::Status status, const Problem &own)
{
    return driverStatusKind(status) != ErrorKind::Text || !isEmpty(own);
}

Problem driverError(dbx::Status status, const Problem &own, const Problem &last)
{
    Problem lines(ErrorKind::Lines, {}, own.serverCode);
    if (const ErrorKind shortText = driverStatusKind(status); shortText != ErrorKind::Text)
        lines.args.push_back(Problem(ErrorKind::DriverErrorLine, {Problem(shortText)}));
    if (!isEmpty(own))
        lines.args.push_back(Problem(ErrorKind::ServerErrorLine, {own}));
    if (!lines.args.empty())
        return lines;
    // Reached by ErrSql with an empty own, for example; the repeated message takes this call's
    // server code, not its old one.
    if (!isEmpty(last)) {
        Problem again = last;
        again.serverCode = own.serverCode;
        return again;
    }
    // ErrSql (0x101) would be filled in as "257".
    return Problem(ErrorKind::UnknownErrorCode, {Problem(std::to_string(status))}, own.serverCode);
}
