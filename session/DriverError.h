// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/DriverApi.h"

#include <string>
#include <string_view>

/// The short text of a driver status ("[0x0015]: Connection failed"), or nullptr when
/// the status has none (ErrSql and unknown codes).
const char *driverStatusText(dbx::Status status);

/// The message of a failed driver call: "dbExpress Error: <short text>" and
/// "SQL Server Error: <driver's own message>", each when it exists, joined by "\r\n".
/// When neither exists: lastMessage when not empty, else the unknown-code text.
std::string driverErrorText(dbx::Status status, std::string_view ownMessage,
                            std::string_view lastMessage);

/// True when driverErrorText composed its result from the status and the own message
/// (rather than falling back), so that the caller keeps it as its last message.
bool driverErrorComposes(dbx::Status status, std::string_view ownMessage);
