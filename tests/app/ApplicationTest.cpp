// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The application object: its title, the error box of the loop, the boxes, the hourglass.
#include "app/Application.h"
#include "app/MessageBoxes.h"
#include "app/WaitCursor.h"
#include "session/BusyIndicator.h"
#include "session/Exceptions.h"
#include "tests/common/BoxAnswerer.h"
#include "tests/common/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QEvent>
#include <QTimer>

#include <functional>
#include <stdexcept>

namespace
{

// Checks the running application object: titles, error texts, exceptions leaving event handlers,
// real message boxes and the wait cursor. Most checks are tables of cases fed to one parameterised
// test, while the cursor tests act directly on Qt's application-wide override cursor and so must
// leave none set. The cast here is unchecked, so the test program's main must have created a
// TApplication before a test calls it.
TApplication &app()
{
    return *static_cast<TApplication *>(QCoreApplication::instance());
}

struct TitleCase {
    const char *path;
    const char *title;
};
// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream &operator<<(std::ostream &os, const TitleCase &c)
{
    return os << c.path;
}

class TitleTest : public ::testing::TestWithParam<TitleCase>
{
};

// The folder goes before the cut at the first dot: "/x.y/Tool" gives "Tool", not "", while
// "/tmp/a.b.c" gives "a". The first letter keeps its case and the rest is lowered beyond ASCII
// too, as "ÄRGER.sh" giving "Ärger" shows.
TEST_P(TitleTest, NameWithoutFolderCutAtFirstDotRestLowerCase)
{
    EXPECT_EQ(TApplication::titleFor(QString::fromUtf8(GetParam().path)).toStdString(),
              GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TitleTest,
    ::testing::Values(TitleCase{"/usr/lib/quenmarrow/quenmarrow", "quenmarrow"},
                      TitleCase{"/opt/QuenMarrow.bin", "Quenmarrow"},
                      TitleCase{"PROJECT1.EXE", "Project1"}, TitleCase{"/tmp/a.b.c", "a"},
                      TitleCase{"/x.y/Tool", "Tool"}, TitleCase{"/usr/bin/ÄRGER.sh", "Ärger"},
                      TitleCase{"/usr/bin/X", "X"}, TitleCase{"/usr/bin/.hidden", ""}));

TEST(Application, TitleIsTheRunningProgramsName)
{
    // This ties the test to the name of its executable; renaming that breaks this line and the box
    // cases that expect "app_tests" as caption.
    EXPECT_EQ(app().title().toStdString(), "app_tests");
    EXPECT_EQ(QCoreApplication::applicationName(), app().title());
}

// The error box's "." rule, by the message's last byte.
struct DotCase {
    const char *message;
    const char *shown;
};
std::ostream &operator<<(std::ostream &os, const DotCase &c)
{
    return os << '"' << c.message << '"';
}

class ErrorBoxTextTest : public ::testing::TestWithParam<DotCase>
{
};

// A dot is added only when the last byte is greater than '.' (0x2E): '/' is 0x2F and gets one, '-'
// is 0x2D and does not. The case "名字" ends in byte 0x97, so the comparison has to be unsigned; as
// a signed char it would be negative and get no dot. Empty text stays empty.
TEST_P(ErrorBoxTextTest, DotOnlyAfterBytesSortingAfterDot)
{
    EXPECT_EQ(errorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ErrorBoxTextTest,
    ::testing::Values(DotCase{"Key violation (1062)", "Key violation (1062)"},
                      DotCase{"Wrong!", "Wrong!"}, DotCase{"Done.", "Done."},
                      DotCase{"trailing blank ", "trailing blank "},
                      DotCase{"said \"no\"", "said \"no\""}, DotCase{"it's '", "it's '"},
                      DotCase{"a-b-", "a-b-"}, DotCase{"list,", "list,"},
                      DotCase{"Field 'name' must have a value", "Field 'name' must have a value."},
                      DotCase{"error 42", "error 42."}, DotCase{"path/", "path/."},
                      DotCase{"名字", "名字."}, DotCase{"", ""}));

// Raises what it is given from inside an event handler.
class Thrower : public QObject
{
  public:
    std::function<void()> raise;

  protected:
    // Only QEvent::User triggers raise, so other events Qt delivers to the object pass through
    // normally. The exception leaves from inside event delivery, which is the path under test.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            raise();
        return QObject::event(e);
    }
};

struct RaiseCase {
    const char *name;
    std::function<void()> raise;
    // The messages expected from one raise, in order; an empty list means that no error may be
    // shown.
    std::vector<std::string> shown;
};
std::ostream &operator<<(std::ostream &os, const RaiseCase &c)
{
    return os << c.name;
}

class LoopErrorTest : public ::testing::TestWithParam<RaiseCase>
{
};

// Both events are queued before the loop starts, so the second one proves that handling the first
// exception left the loop running. For "Access denied" the expected record is "Access denied."
// twice; for EAbort it is an empty list.
TEST_P(LoopErrorTest, EscapingErrorGoesToTheErrorBoxAndTheLoopGoesOn)
{
    RecordingDialogs dialogs;
    Thrower thrower;
    thrower.raise = GetParam().raise;
    bool laterEventRan = false;
    // Two failing events, then work after them: the loop must survive both.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // The quit here is what ends exec(). Capturing by reference is fine because exec() returns
    // before the locals go out of scope.
    QTimer::singleShot(0, [&] {
        laterEventRan = true;
        QCoreApplication::quit();
    });
    app().exec();

    EXPECT_TRUE(laterEventRan);
    std::vector<std::string> twice = GetParam().shown;
    // The range is taken from the parameter, not from twice itself, since a vector must not insert
    // its own elements through iterators.
    twice.insert(twice.end(), GetParam().shown.begin(), GetParam().shown.end());
    EXPECT_EQ(dialogs.errors, twice);
}

// The cases differ by exception type: EDatabaseError and standard exceptions show their own
// message under the dot rule, EAbort is silent, and a thrown int, which carries no message, gets a
// fixed text.
INSTANTIATE_TEST_SUITE_P(
    Errors, LoopErrorTest,
    ::testing::Values(RaiseCase{"DatabaseError",
                                [] { throw EDatabaseError("Access denied"); },
                                {"Access denied."}},
                      RaiseCase{"EndsWithParen",
                                [] { throw EDatabaseError("failed (2013)"); },
                                {"failed (2013)"}},
                      RaiseCase{"Abort", [] { throw EAbort(); }, {}},
                      RaiseCase{"StandardException",
                                [] { throw std::runtime_error("bad_alloc-ish"); },
                                {"bad_alloc-ish."}},
                      RaiseCase{"Unknown", [] { throw 42; }, {"Unexpected internal error."}}),
    [](const auto &info) { return std::string(info.param.name); });

// Each box as a person sees it, answered through its buttons.
struct BoxCase {
    // Becomes part of the test's name, so it must be unique in the table and free of blanks and
    // punctuation.
    const char *name;
    std::function<bool()> open;
    // NoButton is used by the Esc cases, where the box is dismissed without choosing a button.
    QMessageBox::StandardButton press;
    bool result;
    const char *caption;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton;
};
std::ostream &operator<<(std::ostream &os, const BoxCase &c)
{
    return os << c.name;
}

class BoxTest : public ::testing::TestWithParam<BoxCase>
{
};

// At namespace scope so that the captureless lambdas in the table can use it. It may be
// constructed before main makes the application object, so its constructor must not need one.
MessageBoxes g_boxes;

TEST_P(BoxTest, CaptionIconButtonsAndAnswer)
{
    const BoxCase &c = GetParam();
    // Has to exist before open() is called, because a modal box holds up the caller until it is
    // answered.
    BoxAnswerer answerer(c.press);
    EXPECT_EQ(c.open(), c.result);
    // An ASSERT, not an EXPECT: front() on an empty list would be undefined behaviour.
    ASSERT_EQ(answerer.seen.size(), 1u);
    const auto &box = answerer.seen.front();
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.text, "Delete record?");
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(box.buttons, c.buttons);
    EXPECT_EQ(box.defaultButton, c.defaultButton);
    EXPECT_EQ(box.escapeButton, c.escapeButton);
    EXPECT_TRUE(box.applicationModal);
}

// Wrapped explicitly so that it has the flags type which the | operator already gives the two
// constants below.
const auto OkOnly = QMessageBox::StandardButtons(QMessageBox::Ok);
const auto OkCancel = QMessageBox::Ok | QMessageBox::Cancel;
const auto YesNo = QMessageBox::Yes | QMessageBox::No;

// The default button differs by kind of question: confirm defaults to Ok, askYesNo to No, so Enter
// accepts the first and declines the second. Escape gives false in both. Lambdas around calls
// without an answer return true just to fit the table.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxTest,
    ::testing::Values(BoxCase{"ErrorOk",
                              [] {
                                  g_boxes.showError("Delete record?");
                                  return true;
                              },
                              QMessageBox::Ok, true, "app_tests", QMessageBox::Critical, OkOnly,
                              QMessageBox::Ok, QMessageBox::Ok},
                      BoxCase{"ConfirmOk", [] { return g_boxes.confirm("Delete record?"); },
                              QMessageBox::Ok, true, "Confirm", QMessageBox::Question, OkCancel,
                              QMessageBox::Ok, QMessageBox::Cancel},
                      BoxCase{"ConfirmEsc", [] { return g_boxes.confirm("Delete record?"); },
                              QMessageBox::NoButton, false, "Confirm", QMessageBox::Question,
                              OkCancel, QMessageBox::Ok, QMessageBox::Cancel},
                      BoxCase{"AskYes", [] { return g_boxes.askYesNo("Delete record?"); },
                              QMessageBox::Yes, true, "app_tests", QMessageBox::Question, YesNo,
                              QMessageBox::No, QMessageBox::No},
                      BoxCase{"AskEsc", [] { return g_boxes.askYesNo("Delete record?"); },
                              QMessageBox::NoButton, false, "app_tests", QMessageBox::Question,
                              YesNo, QMessageBox::No, QMessageBox::No},
                      BoxCase{"StartupFailure",
                              [] {
                                  showStartupFailureBox("Delete record?");
                                  return true;
                              },
                              QMessageBox::Ok, true, "Application Error", QMessageBox::Critical,
                              OkOnly, QMessageBox::Ok, QMessageBox::Ok}),
    [](const auto &info) { return std::string(info.param.name); });

// The tags must reach the box as literal characters, and "\r\n" must arrive as a single "\n".
TEST(Boxes, TextIsPlainAndLinesAreLineFeeds)
{
    BoxAnswerer answerer;
    g_boxes.showError("<b>dbExpress Error</b>\r\nSQL Server Error: x");
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, "<b>dbExpress Error</b>\nSQL Server Error: x");
}

TEST(Boxes, ApplicationInstallsTheRealBoxesAndTheHourglass)
{
    // Casting pointers gives null for another type, where a reference cast would throw. Both
    // checks look at what is installed at that moment, so no replacement dialogs may be active
    // here.
    EXPECT_NE(dynamic_cast<MessageBoxes *>(&Dialogs::current()), nullptr);
    EXPECT_NE(dynamic_cast<WaitCursor *>(BusyIndicator::installed()), nullptr);
}

Qt::CursorShape overrideShape()
{
    // Qt returns null when no override is set, and BitmapCursor stands for that case; a real
    // pixmap cursor would look the same to these tests.
    const QCursor *c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::BitmapCursor; // BitmapCursor: none set
}

TEST(Hourglass, NestedWaitsRestoreTheCursorOnlyAtTheOutermostEnd)
{
    // A cursor left over from an earlier test would make the later checks meaningless, so the test
    // stops here.
    ASSERT_EQ(overrideShape(), Qt::BitmapCursor);
    {
        BusyScope outer;
        EXPECT_EQ(overrideShape(), Qt::WaitCursor);
        {
            BusyScope inner;
            EXPECT_EQ(overrideShape(), Qt::WaitCursor);
        }
        // The inner scope has ended but the outer one has not, so the depth went from 2 to 1 and
        // the hourglass must stay.
        EXPECT_EQ(overrideShape(), Qt::WaitCursor);
    }
    EXPECT_EQ(overrideShape(), Qt::BitmapCursor);
}

// Override cursors form a stack, so an end() without its begin() that still restored would remove
// the I-beam somebody else had set.
TEST(Hourglass, UnmatchedEndLeavesOthersCursorsAlone)
{
    WaitCursor waitCursor;
    QGuiApplication::setOverrideCursor(Qt::IBeamCursor);
    waitCursor.end();
    EXPECT_EQ(overrideShape(), Qt::IBeamCursor);
    // Takes the test's own cursor off again, since the next test expects none at its end.
    QGuiApplication::restoreOverrideCursor();
}

// Two begins and no end: the destructor has to undo whatever they left on the stack, not just one
// level of nesting.
TEST(Hourglass, GoingAwayRestoresWhatIsStillSet)
{
    {
        WaitCursor waitCursor;
        waitCursor.begin();
        waitCursor.begin();
    }
    EXPECT_EQ(overrideShape(), Qt::BitmapCursor);
}

} // namespace
