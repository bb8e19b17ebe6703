// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <exception>
#include <string>

class TSimpleDataSet;

/// The boxes the program shows. The application installs one that shows real message
/// boxes; tests install one that records and answers. All are modal.
class Dialogs
{
  public:
    virtual ~Dialogs() = default;
    /// The error box: the text (already with its "."), the application title as caption,
    /// the error icon and one OK button.
    virtual void showError(const std::string &text) = 0;
    /// "Confirm" box with the question icon, OK (default) and Cancel (Esc). True on OK.
    virtual bool confirm(const std::string &text) = 0;
    /// Question box captioned with the application title, Yes and No (No the default).
    virtual bool askYesNo(const std::string &text) = 0;

    static void install(Dialogs *dialogs);
    static Dialogs &current();
};

/// Asks as Dialogs::current().confirm does, while the dataset is held as its server call
/// holds it: nothing moves or changes it until the box is answered (the delete's question,
/// so that the delete hits the record that was current when it was asked).
bool confirmHeld(TSimpleDataSet &dataSet, const std::string &text);

/// The error box's text for a message: "." appended when the message is not empty and its
/// last byte sorts after ".".
std::string errorBoxText(const std::string &message);

/// Shows the exception being handled in the error box (nothing for EAbort). Call only
/// inside a catch block.
void reportCurrentException() noexcept;

/// Runs an action where Qt calls us: an error goes to the error box, never through Qt.
/// Returns whether the action finished without an error.
template <typename Action> bool guarded(Action &&action) noexcept
{
    try {
        action();
        return true;
    } catch (...) {
        reportCurrentException();
        return false;
    }
}
