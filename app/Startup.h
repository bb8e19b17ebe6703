// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/ErrorKind.h"

#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TApplication;

/// Where an address lies: the file name of its module (without directory) and the
/// address counted from the module's start. Falls back to the program file, offset 0.
struct CodeLocation {
    std::string module;
    std::uintptr_t offset = 0;
};
CodeLocation locateCode(const void *address);

/// "Exception %s in module %s at %08X.\r\n%s%s\r\n": class, module, offset, message and a
/// "." when the message is not empty and does not end with one; in the user's language.
std::string startupFailureText(const std::string &className, const std::string &module,
                               std::uintptr_t offset, const Problem &message);

/// The start-up failure text for an error: class and raise address from Exception,
/// "Exception" for anything else.
std::string startupFailureText(std::exception_ptr error);

using MainWindowFactory = std::function<std::unique_ptr<QWidget>()>;
using StartupFailureReporter = std::function<void(const std::string &text)>;

/// The entry after the application object exists: builds the main window (nothing is
/// visible meanwhile), shows it, runs the loop and destroys the window; returns 0. An error
/// while building or showing destroys what was built, writes the start-up failure text
/// (with settingsNote, when given, as one more line) to stderr, hands it to reportFailure
/// and returns 1.
int runProgram(TApplication &app, const MainWindowFactory &createMainWindow,
               const StartupFailureReporter &reportFailure,
               const std::optional<Problem> &settingsNote = std::nullopt);

/// runProgram with the real main window, built with the settings file's connection
/// settings, and the real start-up failure box; a failure names the settings file read,
/// or where to create one when there is none.
int runProgram(TApplication &app);

/// The program's entry: reads the settings and starts reading the rows on the
/// connection thread, then makes the application object and runs as above.
int runProgram(const char *programName);

/// What Cancel in the progress window at start writes to stderr before the program ends
/// with exit code 1.
inline constexpr ErrorKind StartCancelledMessage = ErrorKind::StartCancelled;
