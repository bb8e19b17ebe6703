// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Start-up and end: the real entry code, in process, with its boxes answered.
#include "app/Startup.h"
#include "app/Application.h"
#include "app/Settings.h"
#include "session/Exceptions.h"
#include "data/SimpleDataSet.h"
#include "tests/common/BoxAnswerer.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/TestServer.h"
#include "ui/Unit1.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>

namespace
{

// Checks how start-up failures are worded and how runProgram behaves from building the main window
// to destroying it, all inside the test process. Some entry cases pass runProgram their own window
// factory and failure reporter; the others go through runEntry, which names a settings file in the
// environment, answers the boxes and gathers the results in an Outcome. A WindowWatch records the
// windows shown and can act on them, which is how a successful run gets closed. The cast here is
// unchecked, so the application object must already exist and be a TApplication.
TApplication &app()
{
    return *static_cast<TApplication *>(QCoreApplication::instance());
}

std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty: that matches at every
    // position and the loop would not end.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The start-up failure text.

struct TextCase {
    const char *name;
    const char *className;
    // Printed as eight upper-case hex digits with leading zeros, so 0x1a2b reads 00001A2B.
    std::uintptr_t offset;
    const char *message;
    const char *text;
};
std::ostream &operator<<(std::ostream &os, const TextCase &c)
{
    return os << c.name;
}

class FailureTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(FailureTextTest, Format)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(startupFailureText(c.className, "quenmarrow", c.offset, c.message), c.text);
}

// The Empty row shows that no dot is added to an empty message, and TwoLines that only the end of
// the whole message gets one, not each line.
INSTANTIATE_TEST_SUITE_P(
    Texts, FailureTextTest,
    ::testing::Values(
        TextCase{"Letter", "EDatabaseError", 0x1a2b, "Missing Database property",
                 "Exception EDatabaseError in module quenmarrow at 00001A2B.\r\nMissing Database "
                 "property.\r\n"},
        TextCase{"Dot", "Exception", 0xABCDEF12, "Done.",
                 "Exception Exception in module quenmarrow at ABCDEF12.\r\nDone.\r\n"},
        // Unlike the error box, only a final "." spares the added one.
        TextCase{"Paren", "EDatabaseError", 0, "Can't connect (111)",
                 "Exception EDatabaseError in module quenmarrow at 00000000.\r\nCan't connect "
                 "(111).\r\n"},
        TextCase{"Bang", "EResNotFound", 7, "Oops!",
                 "Exception EResNotFound in module quenmarrow at 00000007.\r\nOops!.\r\n"},
        TextCase{"Empty", "EAbort", 0x10, "",
                 "Exception EAbort in module quenmarrow at 00000010.\r\n\r\n"},
        TextCase{"TwoLines", "EDatabaseError", 0x20, "dbExpress Error: x\r\nSQL Server Error: y",
                 "Exception EDatabaseError in module quenmarrow at 00000020.\r\ndbExpress Error: "
                 "x\r\nSQL Server Error: y.\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Must stay a function of its own: inlined, the throw would sit in the test body and the address
// check against this function would fail.
__attribute__((noinline)) void raiseHere()
{
    throw EDatabaseError("raised here");
}

TEST(FailureText, ClassModuleAndAddressComeFromTheRaisedError)
{
    std::string text;
    try {
        raiseHere();
    } catch (...) {
        // The text has to be made inside the handler, as std::current_exception is null once it
        // has ended.
        text = startupFailureText(std::current_exception());
    }
    const std::regex expected("Exception EDatabaseError in module app_tests at ([0-9A-F]{8})\\.\r\n"
                              "raised here\\.\r\n");
    std::smatch m;
    // Has to stop the test on a mismatch, because the captured address is read from m below.
    ASSERT_TRUE(std::regex_match(text, m, expected)) << text;
    // The address lies in the code that raised it, counted from the program file's start.
    const CodeLocation raiser = locateCode(reinterpret_cast<const void *>(&raiseHere));
    EXPECT_EQ(raiser.module, "app_tests");
    const std::uintptr_t at = std::stoull(m[1].str(), nullptr, 16);
    // The throw comes after the function's first byte, hence strictly greater, and 4096 bytes is
    // ample for so small a function. With an offset of 0x1000, the addresses 0x1001 to 0x1FFF
    // pass.
    EXPECT_GT(at, raiser.offset);
    EXPECT_LT(at, raiser.offset + 4096);
}

TEST(FailureText, OtherErrorsCountAsException)
{
    std::string text;
    try {
        throw std::runtime_error("no memory");
    } catch (...) {
        text = startupFailureText(std::current_exception());
    }
    EXPECT_TRUE(std::regex_match(text, std::regex("Exception Exception in module app_tests at "
                                                  "[0-9A-F]{8}\\.\r\nno memory\\.\r\n")))
        << text;
}

// Notes every window that is shown, boxes apart, and runs onShow for it.
class WindowWatch : public QObject
{
  public:
    // A filter on the application object sees the events of all objects in its thread, so windows
    // made later need no registration. It must be removed before this object dies.
    WindowWatch() { qApp->installEventFilter(this); }
    ~WindowWatch() override { qApp->removeEventFilter(this); }
    std::vector<std::string> shown;
    std::function<void(QWidget *)> onShow;

  protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Child widgets get show events too, so only top-level widgets count. Message boxes are
        // left out because they are checked separately.
        if (e->type() == QEvent::Show)
            if (auto *w = qobject_cast<QWidget *>(o);
                w && w->isWindow() && !qobject_cast<QMessageBox *>(w)) {
                shown.push_back(w->objectName().toStdString());
                // The filter runs before the window itself handles the event, so the callback
                // meets a window that is still in the middle of being shown.
                if (onShow)
                    onShow(w);
            }
        // False passes the event on; true would keep it from the window.
        return false;
    }
};

void closeLater(QWidget *w)
{
    // Queued, so the close happens once control is back in the event loop and not inside the show
    // event that asked for it. Qt drops the call if the window is destroyed first.
    QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
}

// A main window for the entry's own cases: it may fail while being shown.
class FakeForm : public QWidget
{
  public:
    // WindowWatch records object names, so this is the name the normal run expects to find.
    explicit FakeForm(bool failOnShow) : m_failOnShow(failOnShow) { setObjectName("Form1"); }

  protected:
    void showEvent(QShowEvent *) override
    {
        if (m_failOnShow)
            throw EDatabaseError("cannot show");
    }

  private:
    bool m_failOnShow;
};

struct Failures {
    std::vector<std::string> texts;
    StartupFailureReporter reporter()
    {
        // The returned function refers to this object, which therefore has to outlive the run that
        // reports to it.
        return [this](const std::string &t) { texts.push_back(t); };
    }
};

TEST(Entry, ErrorWhileBuildingShowsNoWindowAndEndsWithOne)
{
    WindowWatch watch;
    Failures failures;
    testing::internal::CaptureStderr();
    // The factory spells out its return type because a lambda that only throws would otherwise be
    // deduced to return void.
    const int rc = runProgram(
        app(),
        []() -> std::unique_ptr<QWidget> { throw EDatabaseError("Missing Database property"); },
        failures.reporter());
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(watch.shown.empty());
    ASSERT_EQ(failures.texts.size(), 1u);
    EXPECT_TRUE(std::regex_match(failures.texts[0],
                                 std::regex("Exception EDatabaseError in module app_tests at "
                                            "[0-9A-F]{8}\\.\r\nMissing Database property\\.\r\n")))
        << failures.texts[0];
    // The terminal gets the same text.
    EXPECT_NE(err.find(failures.texts[0]), std::string::npos) << err;
}

TEST(Entry, ErrorWhileShowingIsAStartupFailureAfterTheWindowIsGone)
{
    RecordingDialogs dialogs;
    // Becomes null when the widget is destroyed, so the test can watch the window's life without
    // owning it.
    QPointer<QWidget> form;
    bool goneBeforeBox = false;
    testing::internal::CaptureStderr();
    const int rc = runProgram(
        app(),
        [&] {
            auto w = std::make_unique<FakeForm>(true);
            form = w.get();
            return w;
        },
        [&](const std::string &) { goneBeforeBox = form.isNull(); });
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(goneBeforeBox);
    EXPECT_TRUE(dialogs.errors.empty()); // not the error box of the loop
}

TEST(Entry, NormalRunShowsTheWindowAndDestroysItAtTheEnd)
{
    RecordingDialogs dialogs;
    WindowWatch watch;
    QPointer<QWidget> form;
    bool visibleWhenReturned = false;
    watch.onShow = [&](QWidget *w) {
        // An error during the run goes to the error box; the program goes on.
        QTimer::singleShot(0, [] { throw EDatabaseError("during the run"); });
        // The close is queued from a second timer, one step further behind the error, so the error
        // is raised while the window is still open.
        QTimer::singleShot(0, [w] { closeLater(w); });
    };
    Failures failures;
    const int rc = runProgram(
        app(),
        [&] {
            auto w = std::make_unique<FakeForm>(false);
            form = w.get();
            return w;
        },
        failures.reporter());
    // Tells whether the window object still exists after the run, not whether it was visible.
    visibleWhenReturned = !form.isNull();

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(watch.shown, std::vector<std::string>{"Form1"});
    EXPECT_FALSE(visibleWhenReturned);
    EXPECT_TRUE(failures.texts.empty());
    // The error box adds the missing final dot to the text that was thrown.
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"during the run."});
}

// The real entry against the private server, with a settings file as a user writes it.

class Env
{
  public:
    // Keeps only the pointer to the name, so the name must outlive this object; the callers pass
    // literals.
    Env(const char *name, const std::string &value) : m_name(name)
    {
        // The old value is copied, since the pointer from getenv may not survive the setenv below.
        if (const char *old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again rather than left empty, as the two can
    // mean different things to a reader.
    ~Env() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

  private:
    const char *m_name;
    std::optional<std::string> m_old;
};

std::string writeSettings(const std::string &name, const std::string &params)
{
    const std::string path = TestDatabase::buildDir() + "/" + name + ".ini";
    std::ofstream(path) << "[Params]\n" << params;
    // Leaves access to the owner alone, as such a file can hold a password.
    chmod(path.c_str(), 0600);
    return path;
}

// The port is a separate argument so that a test can name a real database on a port where nobody
// answers.
std::string paramsFor(const TestDatabase &db, int port)
{
    return "HostName=127.0.0.1\nPort=" + std::to_string(port) + "\nDatabase=" + db.name() +
           "\nUser_Name=root\n";
}

// Makes the same connection without the program, to learn the message the program is then expected
// to show. Success gives a marker text, and errors other than EDatabaseError pass through to the
// test.
std::string connectError(const std::string &settingsPath)
{
    TSQLConnection connection;
    connection.settings() = loadConnectionSettings(settingsPath);
    try {
        connection.open();
    } catch (const EDatabaseError &e) {
        return e.message();
    }
    return "<connected>";
}

struct Outcome {
    int rc;
    std::string err;
    std::vector<BoxAnswerer::Seen> boxes;
    std::vector<std::string> shown;
    std::string settingsPath;
};

// The watch belongs to the caller, who can set its onShow before the run. It keeps collecting, so
// a second run with the same watch would also report the windows of the first.
Outcome runEntry(const std::string &settingsPath, WindowWatch &watch,
                 const std::function<void()> &whileBoxIsOpen = {})
{
    Env config("QUENMARROW_CONFIG", settingsPath);
    // Has to be in place before the run, which blocks here until the program ends.
    BoxAnswerer answerer;
    answerer.whileOpen = whileBoxIsOpen;
    testing::internal::CaptureStderr();
    const int rc = runProgram(app());
    // Members are filled from left to right while the changed environment is still in force; it is
    // restored on return.
    return {rc, testing::internal::GetCapturedStderr(), answerer.seen, watch.shown, settingsPath};
}

void expectFailureBox(const Outcome &out, const std::string &message)
{
    EXPECT_EQ(out.rc, 1);
    EXPECT_TRUE(out.shown.empty()) << "a window was shown";
    // Stops only this helper, not the calling test, and guards the access to the first box.
    ASSERT_EQ(out.boxes.size(), 1u);
    const BoxAnswerer::Seen &box = out.boxes[0];
    EXPECT_EQ(box.caption, "Application Error");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(box.owned);
    const std::regex head("Exception EDatabaseError in module app_tests at [0-9A-F]{8}\\.\r\n");
    // Mirrors the rule for the final dot: "x" is expected as "x." and "x." stays as it is.
    const std::string tail = message + (message.ends_with('.') ? "" : ".") + "\r\n";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out.err, m, head)) << out.err;
    // After the message, the line that names the settings file read.
    const std::string settings =
        "Settings were read from " + out.settingsPath + " (see man quenmarrow).\r\n";
    // Cuts out of stderr the matched head plus exactly as many characters as the message and
    // settings line need, since other output may stand around them. If stderr is shorter, substr
    // returns less and the comparison below fails.
    const std::string text =
        m.str() + out.err.substr(m.position() + m.length(), tail.size() + settings.size());
    EXPECT_EQ(text.substr(m.length()), tail + settings);
    // The box must hold the same text as the terminal, with plain newlines in place of CR LF.
    EXPECT_EQ(box.text, replaceAll(text, "\r\n", "\n"));
}

// A first start: no settings file and no local server. The box says where the settings go
// and that the defaults were used, and so does the terminal.
TEST(Entry, FirstStartWithoutSettingsSaysWhereTheyGo)
{
    const std::string path = TestDatabase::buildDir() + "/app_entry_first/connection.ini";
    // The defaults reach the local socket: one where no server can be.
    Env socket("MYSQL_UNIX_PORT", TestDatabase::buildDir() + "/app_entry_first.sock");
    WindowWatch watch;
    const Outcome out = runEntry(path, watch);
    EXPECT_EQ(out.rc, 1);
    EXPECT_TRUE(out.shown.empty());
    ASSERT_EQ(out.boxes.size(), 1u);
    const std::string line = "No settings file was found, so the built-in defaults were used; to "
                             "change them, create " +
                             path + " (see man quenmarrow).";
    // The dot and newline in front prove that the hint starts a line of its own after the failure
    // message.
    EXPECT_TRUE(out.boxes[0].text.ends_with(".\n" + line + "\n")) << out.boxes[0].text;
    EXPECT_NE(out.err.find(".\r\n" + line + "\r\n"), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("SQL Server Error: Can't connect to local server"), std::string::npos)
        << out.err;
}

TEST(Entry, ServerDownEndsWithTheFailureBoxAndNoWindow)
{
    TestDatabase db("app_entry_down");
    const std::string path = writeSettings("app_entry_down", paramsFor(db, 1)); // nothing listens
    const std::string message = connectError(path);
    // If something did answer on that port, the marker would be taken for the expected message, so
    // the test stops here.
    ASSERT_NE(message, "<connected>");
    WindowWatch watch;
    const Outcome out = runEntry(path, watch);
    expectFailureBox(out, message);
    EXPECT_NE(message.find("dbExpress Error"), std::string::npos) << message;
}

TEST(Entry, FailingQueryClosesTheConnectionBeforeTheBox)
{
    TestDatabase db("app_entry_notable");
    // The login still succeeds and only the query fails, so there is an open connection that has
    // to be closed.
    db.exec("DROP TABLE users");
    const std::string path =
        writeSettings("app_entry_notable", paramsFor(db, TestDatabase::port()));
    WindowWatch watch;
    bool closedBeforeBox = false;
    // The callback asks while the box is still open. Asked after the run, the sessions would have
    // ended in any case.
    const Outcome out = runEntry(path, watch, [&] { closedBeforeBox = db.sessionsEnded(); });
    EXPECT_EQ(out.rc, 1);
    EXPECT_TRUE(out.shown.empty());
    EXPECT_TRUE(closedBeforeBox);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_NE(out.boxes[0].text.find("users"), std::string::npos) << out.boxes[0].text;
    EXPECT_NE(out.err.find("Exception EDatabaseError in module app_tests at "), std::string::npos)
        << out.err;
}

TEST(Entry, EmptyTableOpensTheWindowAndClosingEndsWithZero)
{
    TestDatabase db("app_entry_empty");
    const std::string path = writeSettings("app_entry_empty", paramsFor(db, TestDatabase::port()));
    RecordingDialogs dialogs;
    WindowWatch watch;
    bool openAndEmpty = false;
    int sessionsWhileShown = 0;
    watch.onShow = [&](QWidget *w) {
        // Only the real main window sets the flag, so a window of another class leaves it false
        // and the test fails.
        if (auto *form = qobject_cast<TForm1 *>(w)) {
            openAndEmpty = form->SimpleDataSet1->active() && form->SimpleDataSet1->isEmpty();
            sessionsWhileShown = static_cast<int>(db.sessions().size());
        }
        // Without this the event loop would keep running and runEntry would not return.
        closeLater(w);
    };
    const Outcome out = runEntry(path, watch);
    EXPECT_EQ(out.rc, 0);
    EXPECT_EQ(out.shown, std::vector<std::string>{"Form1"});
    EXPECT_TRUE(out.boxes.empty());
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_TRUE(openAndEmpty);
    EXPECT_GE(sessionsWhileShown, 1); // the count sees the program (and perhaps our last exec)
    EXPECT_TRUE(db.sessionsEnded());  // destroying the window closed the connection
}

TEST(Entry, RefusedLoginNeverShowsThePassword)
{
    TestDatabase db("app_entry_login");
    // Accounts belong to the server and not to the test's database, so this one may remain from an
    // earlier run.
    db.exec("CREATE USER IF NOT EXISTS 'qm_app'@'127.0.0.1' IDENTIFIED BY 'the-right-one'");
    const std::string secret = "Wr0ng-app-Pa55";
    const std::string path = writeSettings(
        "app_entry_login", "HostName=127.0.0.1\nPort=" + std::to_string(TestDatabase::port()) +
                               "\nDatabase=" + db.name() +
                               "\nUser_Name=qm_app\nPassword=" + secret + "\n");
    WindowWatch watch;
    const Outcome out = runEntry(path, watch);
    EXPECT_EQ(out.rc, 1);
    ASSERT_EQ(out.boxes.size(), 1u);
    // Shows that the login itself was refused; after some other failure the password would be
    // missing for the wrong reason.
    EXPECT_NE(out.boxes[0].text.find("Access denied"), std::string::npos) << out.boxes[0].text;
    EXPECT_EQ(out.boxes[0].text.find(secret), std::string::npos);
    EXPECT_EQ(out.err.find(secret), std::string::npos);
}

TEST(Entry, UnreadableSettingsFileIsAStartupFailureNamingIt)
{
    const std::string path = TestDatabase::buildDir() + "/app_entry_unreadable.ini";
    // Clears whatever an earlier run left under this name. A directory cannot be read as a file
    // even by root, whom permission bits would not stop.
    std::filesystem::remove_all(path);
    std::filesystem::create_directory(path);
    WindowWatch watch;
    const Outcome out = runEntry(path, watch);
    EXPECT_EQ(out.rc, 1);
    EXPECT_TRUE(out.shown.empty());
    ASSERT_EQ(out.boxes.size(), 1u);
    // The class reads Exception here, unlike the EDatabaseError of the connection failures.
    EXPECT_NE(out.boxes[0].text.find("Exception Exception in module app_tests at "),
              std::string::npos);
    EXPECT_NE(out.boxes[0].text.find(path), std::string::npos) << out.boxes[0].text;
}

} // namespace
