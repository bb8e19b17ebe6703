// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/DriverError.h"

// Builds the message for a failed driver call from the status text, the driver's own message and,
// failing both, the last message. driverStatusText returns nullptr for a status without a text,
// and both other functions branch on that.
const char *driverStatusText(dbx::Status status)
{
    switch (status) {
    case dbx::ErrNoMemory:
        return "[0x0001]: Insufficient memory for operation";
    case dbx::ErrInvalidHandle:
        return "[0x0003]: Invalid handle";
    case dbx::ErrNotSupported:
        return "[0x0005]: Not supported";
    case dbx::ErrInvalidParam:
        return "[0x0007]: Invalid parameter";
    case dbx::ErrInvalidLogin:
        return "[0x000B]: Invalid username/password";
    case dbx::ErrConnectionFailed:
        return "[0x0015]: Connection failed";
    case dbx::ErrClientLibrary:
        return "[0x0017]: Unable to load the client library";
    default:
        return nullptr;
    }
}

bool driverErrorComposes(dbx::Status status, std::string_view ownMessage)
{
    // Must mirror the two conditions that fill text in driverErrorText; otherwise raiseDriverError
    // would store a fallback as its last message.
    return driverStatusText(status) != nullptr || !ownMessage.empty();
}

std::string driverErrorText(dbx::Status status, std::string_view ownMessage,
                            std::string_view lastMessage)
{
    std::string text;
    if (const char *shortText = driverStatusText(status))
        text = std::string("dbExpress Error: ") + shortText;
    if (!ownMessage.empty()) {
        // The line break goes in only after a status text, so a status without one gives just the
        // "SQL Server Error: " line.
        if (!text.empty())
            text += "\r\n";
        text += "SQL Server Error: ";
        text += ownMessage;
    }
    if (!text.empty())
        return text;
    if (!lastMessage.empty())
        return std::string(lastMessage);
    return "dbExpress Error: Unknown Error Code '" + std::to_string(status) + "'";
}
