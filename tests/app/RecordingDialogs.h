#pragma once

#include "ui/Dialogs.h"

#include <string>
#include <vector>

/// Answers every box without a person and remembers what was asked.
class RecordingDialogs : public Dialogs
{
  public:
    RecordingDialogs() : m_previous(&Dialogs::current()) { Dialogs::install(this); }
    ~RecordingDialogs() override { Dialogs::install(m_previous); }

    void showError(const std::string &text) override { errors.push_back(text); }
    bool confirm(const std::string &text) override
    {
        questions.push_back(text);
        return answer;
    }
    bool askYesNo(const std::string &text) override
    {
        questions.push_back(text);
        return answer;
    }

    std::vector<std::string> errors;
    std::vector<std::string> questions;
    bool answer = true;

  private:
    Dialogs *m_previous;
};
