// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "ui/Dialogs.h"

#include <string>
#include <vector>

/// Answers every box without a person and remembers what each said. Installed for its
/// lifetime; the boxes installed before come back after it.
class RecordingDialogs : public Dialogs
{
  public:
    RecordingDialogs() : m_previous(&Dialogs::current()) { Dialogs::install(this); }
    ~RecordingDialogs() override { Dialogs::install(m_previous); }
    RecordingDialogs(const RecordingDialogs &) = delete;
    RecordingDialogs &operator=(const RecordingDialogs &) = delete;

    void showError(const std::string &text) override { errors.push_back(text); }
    bool confirm(const std::string &text) override
    {
        confirms.push_back(text);
        return confirmAnswer;
    }
    bool askYesNo(const std::string &text) override
    {
        questions.push_back(text);
        return yesNoAnswer;
    }

    std::vector<std::string> errors, confirms, questions;
    bool confirmAnswer = true;
    bool yesNoAnswer = false;

  private:
    Dialogs *m_previous;
};
