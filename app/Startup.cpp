// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "app/Startup.h"

#include "app/Application.h"
#include "app/Keyring.h"
#include "app/MessageBoxes.h"
#include "app/Settings.h"
#include "session/Exceptions.h"
#include "data/TerminalText.h"
#include "session/Text.h"
#include "data/DataSetProvider.h"
#include "data/SimpleDataSet.h"
#include "ui/Messages.h"
#include "ui/Unit1.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string baseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string programFileName()
{
    const std::string path = executablePath();
    return path.empty() ? "quenmarrow" : baseName(path);
}

// Clears the held error mode however start-up ends.
class HeldErrors
{
  public:
    explicit HeldErrors(TApplication &app) : m_app(app)
    {
        m_app.takeHeldError();
        m_app.holdErrors(true);
    }
    ~HeldErrors() { m_app.holdErrors(false); }
    /// An error that an event handler raised during start-up is a start-up failure too.
    void rethrow()
    {
        if (std::exception_ptr e = m_app.takeHeldError())
            std::rethrow_exception(e);
    }

  private:
    TApplication &m_app;
};

// What an error knows beyond its message, for the terminal only.
Problem failureDetail(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.detail();
    } catch (...) {
        return {};
    }
}

} // namespace

CodeLocation locateCode(const void *address)
{
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fbase)
        return {programFileName(), 0};
    const auto offset = reinterpret_cast<std::uintptr_t>(address) -
                        reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    // For the program itself the loader reports the name it was started by, which may be
    // a link: the program file's own name is wanted.
    Dl_info self{};
    if (::dladdr(reinterpret_cast<const void *>(&locateCode), &self) &&
        self.dli_fbase == info.dli_fbase)
        return {programFileName(), offset};
    const std::string module = info.dli_fname ? baseName(info.dli_fname) : std::string();
    return {module.empty() ? programFileName() : module, offset};
}

std::string startupFailureText(const std::string &className, const std::string &module,
                               std::uintptr_t offset, const Problem &message)
{
    char at[2 * sizeof offset + 1];
    std::snprintf(at, sizeof at, "%08jX", static_cast<std::uintmax_t>(offset));
    return Messages::wording(Problem(ErrorKind::StartupException, {className, module, at})) +
           "\r\n" + Messages::startupMessage(message) + "\r\n";
}

std::string startupFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        const CodeLocation where = locateCode(e.raiseAddress());
        return startupFailureText(e.className(), where.module, where.offset, e.problem());
    } catch (const std::exception &e) {
        return startupFailureText("Exception", programFileName(), 0, std::string(e.what()));
    } catch (...) {
        return startupFailureText("Exception", programFileName(), 0,
                                  Problem(ErrorKind::UnexpectedError));
    }
}

static void endCancelledStart()
{
    const std::string text = Messages::wording(ErrorKind::StartCancelled) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    // Nothing is pending at start, and the read still running on the connection thread
    // may wait for a server that does not answer: the program ends without waiting.
    std::_Exit(1);
}

int runProgram(TApplication &app, const MainWindowFactory &createMainWindow,
               const StartupFailureReporter &reportFailure,
               const std::optional<Problem> &settingsNote)
{
    std::unique_ptr<QWidget> mainWindow;
    // Until the window shows, Cancel in the progress window ends the program.
    struct StartCancel {
        ProgressWaiter &waiter;
        explicit StartCancel(ProgressWaiter &w) : waiter(w) { waiter.setCancelAction(endCancelledStart); }
        ~StartCancel() { waiter.setCancelAction(nullptr); }
    };
    try {
        StartCancel startCancel(app.waiter());
        HeldErrors held(app);
        mainWindow = createMainWindow();
        held.rethrow();
        mainWindow->show();
        held.rethrow();
    } catch (...) {
        // The window and its components go first: the connection is closed before the box.
        mainWindow.reset();
        // In the user's language where the program has one, on the terminal as in the box.
        std::string text = startupFailureText(std::current_exception());
        if (settingsNote)
            text += Messages::wording(*settingsNote) + "\r\n";
        // Text from the settings file reaches the terminal only escaped.
        std::string printed = terminalSafe(text);
        if (const Problem why = failureDetail(std::current_exception()); !englishText(why).empty())
            printed +=
                terminalSafe(Messages::wording(Problem(ErrorKind::FailureReason, {why}))) + "\n";
        std::fwrite(printed.data(), 1, printed.size(), stderr);
        std::fflush(stderr);
        reportFailure(text);
        return 1;
    }
    app.exec();
    mainWindow.reset();
    return 0;
}

namespace
{
// The start's read, begun before the window: its dataset, or what stopped it early, and
// what the keyring said, for a login the server then refuses.
struct Opening {
    /// Which settings the start used, said after a start-up failure.
    Problem settingsNote;
    std::unique_ptr<TSimpleDataSet> dataSet;
    std::exception_ptr early;
    KeyringAnswer keyring = KeyringAnswer::NotAsked;
    std::optional<KeyringKey> key;
};

Opening beginOpening()
{
    Opening opening;
    const std::string path = settingsFilePath();
    // A first start has no file: say where one goes, and that the defaults were used.
    struct stat st {
    };
    opening.settingsNote = ::stat(path.c_str(), &st) == 0 || errno != ENOENT
                               ? Problem(ErrorKind::SettingsFileRead, {path})
                               : Problem(ErrorKind::SettingsFileNone, {path});
    try {
        ConnectionSettings settings = loadConnectionSettings();
        opening.keyring = addKeyringPassword(settings);
        opening.key = keyringKeyFor(settings);
        opening.dataSet = TForm1::openingDataSet(settings);
    } catch (...) {
        // Shown as any start-up failure, once the application object can show the box.
        opening.early = std::current_exception();
    }
    return opening;
}

MainWindowFactory windowOn(Opening &opening)
{
    return [&opening]() -> std::unique_ptr<QWidget> {
        try {
            if (opening.early)
                std::rethrow_exception(opening.early);
            auto form = std::make_unique<TForm1>(std::move(opening.dataSet));
            // Said once, where the user started the program: there is no undo there.
            if (!form->SimpleDataSet1->tableRollsBack()) {
                const std::string note =
                    terminalSafe(Messages::wording(
                        Problem(ErrorKind::NoRollbackNote,
                                {TDataSetProvider::tableOf(form->SimpleDataSet1->commandText)}))) +
                    "\n";
                std::fwrite(note.data(), 1, note.size(), stderr);
                std::fflush(stderr);
            }
            return form;
        } catch (const EDatabaseError &e) {
            // A refused login with no password: the keyring's part is said, or the
            // server's "using password: NO" leaves the user guessing.
            if (!opening.key || !dbx::isLoginRefused(e.serverCode()))
                throw;
            const std::optional<Problem> said =
                keyringRefusal(opening.keyring, *opening.key, e.problem());
            if (!said)
                throw;
            EDatabaseError error(*said);
            error.setDetail(e.detail());
            throw error;
        }
    };
}
} // namespace

int runProgram(TApplication &app)
{
    Opening opening = beginOpening();
    return runProgram(app, windowOn(opening), showStartupFailureBox, opening.settingsNote);
}

int runProgram(const char *programName)
{
    // The rows are read on the connection thread while this thread brings up Qt and
    // builds the window: the window waits for the longer of the two, not for both.
    Opening opening = beginOpening();
    TApplication app(programName);
    return runProgram(app, windowOn(opening), showStartupFailureBox, opening.settingsNote);
}
