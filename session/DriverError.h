// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/DriverApi.h"
#include "session/ErrorKind.h"

/// The kind of a driver status's short text (StatusConnectionFailed, "[0x0015]: Connection
/// failed"), or Text when the status has none (ErrSql and unknown codes).
ErrorKind driverStatusKind(dbx::Status status);

/// The short text of a driver status in English, or nullptr when it has none.
const char *driverStatusText(dbx::Status status);

/// A message the driver did not give: an empty text.
bool isEmpty(const Problem &message);

/// The error of a failed driver call: "dbExpress Error: <short text>" and "SQL Server
/// Error: <driver's own message>", each when it exists, as lines. When neither exists:
/// last (the last error the connection composed) when not empty, else the unknown-code
/// error. The server's number of own is kept.
Problem driverError(dbx::Status status, const Problem &own, const Problem &last);

/// True when driverError composed its result from the status and the own message (rather
/// than falling back), so that the caller keeps it as its last error.
bool driverErrorComposes(dbx::Status status, const Problem &own);
