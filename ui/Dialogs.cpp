// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/Dialogs.h"

#include "data/SimpleDataSet.h"
#include "data/TerminalText.h"
#include "session/Exceptions.h"
#include "ui/Messages.h"

#include <cstdio>

namespace
{

// Used before the application installs its own, so that no error is ever dropped.
class StderrDialogs : public Dialogs
{
  public:
    void showError(const std::string &text) override
    {
        std::fprintf(stderr, "%s\n", terminalSafe(text).c_str());
    }
    // Nobody can answer on stderr, so both questions count as declined and whatever depends on a
    // yes is not done.
    bool confirm(const std::string &) override { return false; }
    bool askYesNo(const std::string &) override { return false; }
};

StderrDialogs g_fallback;
Dialogs *g_dialogs = nullptr;

} // namespace

// Only the pointer is kept, so the object must outlive its use here; installing null brings back
// the stderr fallback.
void Dialogs::install(Dialogs *dialogs)
{
    g_dialogs = dialogs;
}

Dialogs &Dialogs::current()
{
    return g_dialogs ? *g_dialogs : g_fallback;
}

bool confirmHeld(TSimpleDataSet &dataSet, const std::string &text)
{
    // The hold needs a name: it then lasts until the answer is in, where an unnamed temporary
    // would end before the question is asked.
    const TSimpleDataSet::BusyHold asking(dataSet);
    return Dialogs::current().confirm(text);
}

std::string errorBoxText(const std::string &message)
{
    // Letters and digits lie above '.' in ASCII, so "Save failed" gains a period, while "Stop!"
    // and "Done." stay as they are. The cast keeps UTF-8 bytes from 0x80 up from comparing as
    // negative.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

// Call this only from inside a catch block, since a bare throw with no exception in flight ends
// the program. The handlers run from specific to general, and the outer try is needed because an
// exception leaving a noexcept function would also terminate.
void reportCurrentException() noexcept
{
    try {
        try {
            throw;
        } catch (const EAbort &) {
            // silent by definition
        } catch (const Exception &e) {
            Dialogs::current().showError(Messages::errorBoxText(e.problem()));
        } catch (const std::exception &e) {
            Dialogs::current().showError(errorBoxText(e.what()));
        } catch (...) {
            Dialogs::current().showError(
                Messages::errorBoxText(Problem(ErrorKind::UnexpectedError)));
        }
    } catch (...) {
        // A failing box must not take the program down.
    }
}
