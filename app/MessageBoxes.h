// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "ui/Dialogs.h"

#include <string>

/// The program's boxes as QMessageBox: modal for the whole program, plain text.
class MessageBoxes : public Dialogs
{
  public:
    void showError(const std::string &text) override;
    bool confirm(const std::string &text) override;
    bool askYesNo(const std::string &text) override;
};

/// The start-up failure box: caption "Application Error", error icon, one OK, owned by no
/// window.
void showStartupFailureBox(const std::string &text);
