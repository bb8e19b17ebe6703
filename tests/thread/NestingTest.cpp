// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// One server call at a time: what reaches the window while a call waits on a stopped
// server (a screen reader, timers, typed keys, a quit) neither nests inside the call nor
// is lost.
#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "session/Exceptions.h"
#include "tests/common/FaultRelay.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/TestServer.h"
#include "tests/thread/StoppedServer.h"
#include "ui/Dialogs.h"
#include "ui/FindBox.h"
#include "ui/ProgressWindow.h"
#include "ui/Unit1.h"
#include "ui/controls/TDBEdit.h"
#include "ui/controls/TDBGrid.h"
#include "ui/controls/TDBNavigator.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

ServerRow row(const char *name, const char *number)
{
    return {std::string(name), std::string("pw"), std::string(number), std::string("1"),
            std::string("0")};
}

/// Runs action once, from the event loop, after ms.
void after(int ms, std::function<void()> action)
{
    QTimer::singleShot(ms, qApp, std::move(action));
}

class NestingTest : public ::testing::Test
{
  protected:
    void open(const std::vector<ServerRow> &rows)
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_db = std::make_unique<TestDatabase>(std::string("nest_") + info->name());
        for (const ServerRow &r : rows)
            m_db->insertUser(r);
        m_form = std::make_unique<TForm1>(m_db->settings());
        m_form->show();
        m_form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void TearDown() override
    {
        m_form.reset();
        m_db.reset();
    }

    TSimpleDataSet &ds() { return *m_form->SimpleDataSet1; }
    TestDatabase &db() { return *m_db; }
    TForm1 &form() { return *m_form; }
    QAccessibleInterface *accessible(QWidget *widget)
    {
        return QAccessible::queryAccessibleInterface(widget);
    }
    /// A screen reader's press on a navigator button.
    void press(TDBNavigator::Button which)
    {
        QAccessibleInterface *button = accessible(form().DBNavigator1->button(which));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->actionInterface(), nullptr);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    RecordingDialogs dialogs;
    std::unique_ptr<TForm1> m_form;

  private:
    std::unique_ptr<TestDatabase> m_db;
};

// The case found from outside: a new record posted while the server stopped, then Edit,
// a new number and Post from a screen reader. Once the server went on, the insert had
// gone out twice.
TEST_F(NestingTest, ScreenReaderPressAndSetTextDuringAPostAreRefused)
{
    QAccessible::setActive(true);
    open({row("ann", "n1")});
    ds().append();
    ds().findField("name")->setText("cid");
    ds().findField("password")->setText("pw");
    ds().findField("number")->setText("c1");
    ds().findField("languages")->setText("1");
    ds().findField("control")->setText("0");
    std::optional<StoppedServer> stopped;
    stopped.emplace();
    bool busyShown = false, readOnlyShown = false, actionsOffered = true;
    QString textWhileBusy;
    after(300, [&] {
        QAccessibleInterface *post = accessible(form().DBNavigator1->button(TDBNavigator::Post));
        busyShown = post->state().busy;
        actionsOffered = !post->actionInterface()->actionNames().isEmpty() &&
                         post->actionInterface()->actionNames().first() ==
                             QAccessibleActionInterface::pressAction();
        press(TDBNavigator::Edit);
        QAccessibleInterface *number = accessible(form().DBEdit4);
        readOnlyShown = number->state().readOnly;
        number->setText(QAccessible::Value, QStringLiteral("c9"));
        if (QAccessibleEditableTextInterface *text = number->editableTextInterface())
            text->insertText(0, QStringLiteral("x"));
        textWhileBusy = form().DBEdit4->text();
        press(TDBNavigator::Post);
        press(TDBNavigator::Refresh);
        press(TDBNavigator::Delete);
        press(TDBNavigator::Next);
        // Pressed through a button's click too: the navigator's own handler refuses it.
        form().DBNavigator1->btnClick(TDBNavigator::Post);
        after(1500, [&] { stopped.reset(); });
    });
    ds().post();
    // The animated click of a press lands later: it must find nothing to do.
    QTest::qWait(400);

    EXPECT_TRUE(busyShown);
    EXPECT_FALSE(actionsOffered);
    EXPECT_TRUE(readOnlyShown);
    EXPECT_EQ(textWhileBusy, QStringLiteral("c1")) << "the set text was taken in";
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    EXPECT_TRUE(dialogs.confirms.empty());
    EXPECT_EQ(ds().changeCount(), 0u);
    EXPECT_EQ(ds().state(), DataSetState::Browse);
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{row("ann", "n1"), row("cid", "c1")}));
    // The editor shows the record again, not what was set while it was busy.
    EXPECT_EQ(form().DBEdit4->text(), QStringLiteral("c1"));
    EXPECT_FALSE(accessible(form().DBNavigator1->button(TDBNavigator::Post))->state().busy);
}

struct NestedCase {
    const char *name;
    std::function<void(TSimpleDataSet &)> request;
};

// What a timer, a queued request or a second thread of events could ask for while the
// post waits: each is refused whole, and the outer post writes its change once.
TEST_F(NestingTest, RequestsFromATimerDuringAStoppedServerAreRefusedWhole)
{
    open({row("ann", "n1"), row("bob", "b1")});
    const std::vector<NestedCase> cases = {
        {"edit and post",
         [](TSimpleDataSet &d) {
             d.edit();
             d.findField("number")->setText("x");
             d.post();
         }},
        {"set a field", [](TSimpleDataSet &d) { d.findField("number")->setText("y"); }},
        {"apply again", [](TSimpleDataSet &d) { d.applyUpdates(0); }},
        {"refresh", [](TSimpleDataSet &d) { d.refresh(); }},
        {"cancel", [](TSimpleDataSet &d) { d.cancel(); }},
        {"next", [](TSimpleDataSet &d) { d.next(); }},
        {"move to a row", [](TSimpleDataSet &d) { d.moveToRow(1); }},
        {"insert", [](TSimpleDataSet &d) { d.insert(); }},
        {"delete", [](TSimpleDataSet &d) { d.deleteRecord(); }},
        {"give up a commit in doubt", [](TSimpleDataSet &d) { d.giveUpCommitInDoubt(); }},
    };
    ds().first();
    ds().edit();
    ds().findField("number")->setText("n2");
    std::vector<std::string> notRefused;
    bool wasBusy = false;
    std::optional<StoppedServer> stopped;
    stopped.emplace();
    QTimer tick;
    std::size_t next = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (next == cases.size()) {
            tick.stop();
            stopped.reset();
            return;
        }
        const NestedCase &c = cases[next++];
        wasBusy = wasBusy || ds().isBusy();
        try {
            c.request(ds());
            notRefused.push_back(c.name);
        } catch (const EDataSetBusy &) {
        } catch (const std::exception &e) {
            notRefused.push_back(std::string(c.name) + ": " + e.what());
        }
    });
    tick.start(100);
    ds().post();

    EXPECT_TRUE(wasBusy);
    EXPECT_TRUE(notRefused.empty()) << notRefused.front();
    EXPECT_FALSE(ds().isBusy());
    EXPECT_EQ(ds().changeCount(), 0u);
    EXPECT_EQ(ds().recNo(), 1u);
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{row("ann", "n2"), row("bob", "b1")}));
}

// Found from outside: a space and a letter typed 2.5 s into a post's wait gave the save
// up, and neither reached the editor.
TEST_F(NestingTest, TypedDuringALongWaitReachTheEditorAfterNoneCancels)
{
    open({row("ann", "n1")});
    form().DBEdit4->setFocus(Qt::OtherFocusReason);
    ds().edit();
    ds().findField("number")->setText("n2");
    std::optional<StoppedServer> stopped;
    stopped.emplace();
    bool progressShown = false, progressActive = true, cancelFocusable = true;
    QWidget *focusDuring = nullptr;
    after(2500, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("ProgressWindow") || !w->isVisible())
                continue;
            progressShown = true;
            progressActive = w->isActiveWindow();
            cancelFocusable = w->findChild<QWidget *>("CancelButton")->focusPolicy() != Qt::NoFocus;
        }
        focusDuring = QApplication::focusWidget();
        // Typed as the user types: to the widget with the focus, Enter included.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x y"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // An input method's commit waits with the keys (refused now, it would be lost).
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中"));
        QCoreApplication::sendEvent(QApplication::focusWidget(), &commit);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
        // A shortcut typed during the wait acts once delivered: the navigator's Post.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        after(1000, [&] { stopped.reset(); });
    });
    ds().post();
    QTest::qWait(200);

    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(progressActive);
    EXPECT_FALSE(cancelFocusable);
    EXPECT_EQ(focusDuring, form().DBEdit4);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    // Delivered in order once the call had ended: typing starts an edit, the rest
    // follows, and Ctrl+S posts it.
    EXPECT_EQ(form().DBEdit4->text(), QStringLiteral("n2x y中7"));
    EXPECT_EQ(ds().state(), DataSetState::Browse);
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{row("ann", "n2x y中7")}));
}

// Found from outside: "ab", Tab, "cd" typed during a post's wait put all four letters
// into the first editor, and once they followed the focus, the Tab went on through every
// parent, each moving the focus again (to the grid). Typed without the wait, "cd"
// replaces the next editor's text.
TEST_F(NestingTest, KeysAfterAHeldTabGoToTheNextControl)
{
    open({row("ann", "n1")});
    form().DBEdit2->setFocus(Qt::OtherFocusReason);
    ds().edit();
    ds().findField("number")->setText("n2");
    std::optional<StoppedServer> stopped;
    stopped.emplace();
    after(1500, [&] {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cd"));
        after(500, [&] { stopped.reset(); });
    });
    ds().post();
    QTest::qWait(200);

    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    EXPECT_EQ(QApplication::focusWidget(), form().DBEdit3);
    EXPECT_EQ(form().DBEdit2->text(), QStringLiteral("annab"));
    EXPECT_EQ(form().DBEdit3->text(), QStringLiteral("cd"));
}

/// Shows each error in a real box, which a timer closes after a while: a key delivered
/// into it meanwhile would answer it first.
class BoxDialogs : public RecordingDialogs
{
  public:
    void showError(const std::string &text) override
    {
        RecordingDialogs::showError(text);
        QMessageBox box(QMessageBox::Critical, QStringLiteral("quenmarrow"),
                        QString::fromStdString(text), QMessageBox::Ok);
        QTimer::singleShot(500, &box, [this, &box] {
            if (whileOpen)
                whileOpen();
            box.done(ClosedByTimer);
        });
        results.push_back(box.exec());
    }
    static constexpr int ClosedByTimer = 42;
    std::vector<int> results;
    std::function<void()> whileOpen; // just before the timer closes the box
};

// The wait ends with an error box (the user cancelled): the keys typed during the wait,
// Enter among them, wait until the box has been closed, and then reach the editor.
TEST_F(NestingTest, KeysHeldDuringAWaitNeverAnswerTheBoxItEndsWith)
{
    open({row("ann", "n1")});
    BoxDialogs boxes;
    form().DBEdit4->setFocus(Qt::OtherFocusReason);
    ds().edit();
    ds().findField("number")->setText("n2");
    QString shownUnderTheBox;
    boxes.whileOpen = [&] { shownUnderTheBox = form().DBEdit4->text(); };
    {
        StoppedServer stopped;
        Watch watch(form().DBGrid1);
        watch.onProgress = [](QWidget &window) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
            pressCancel(window);
        };
        guarded([&] { ds().post(); });
    }
    QTest::qWait(200);
    ASSERT_EQ(boxes.errors, std::vector<std::string>{
                                englishText(Problem(TSimpleDataSet::CancelledPendingMessage))});
    EXPECT_EQ(boxes.results, std::vector<int>{BoxDialogs::ClosedByTimer});
    EXPECT_EQ(shownUnderTheBox, QStringLiteral("n2")) << "a key went in under the open box";
    // The cancelled change stays pending; the digit typed after Enter starts a new edit.
    EXPECT_EQ(ds().changeCount(), 1u);
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{row("ann", "n1")}));
    EXPECT_EQ(form().DBEdit4->text(), QStringLiteral("n25"));
}

// Escape is the progress window's key: it gives the wait up as its Cancel does.
TEST_F(NestingTest, EscapeDuringTheProgressWindowCancels)
{
    open({row("ann", "n1")});
    form().DBEdit4->setFocus(Qt::OtherFocusReason);
    ds().edit();
    ds().findField("number")->setText("n2");
    std::string error;
    {
        StoppedServer stopped;
        after(ProgressWaiter::ShowAfterMs + 300,
              [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
        try {
            ds().post();
        } catch (const EDatabaseError &e) {
            error = e.message();
        }
    }
    EXPECT_EQ(error, englishText(Problem(TSimpleDataSet::CancelledPendingMessage)));
    EXPECT_EQ(ds().changeCount(), 1u);
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{row("ann", "n1")}));
}

// The window asked to close during a wait (from the window system or from code) stays
// until the call has ended, then closes as usual: the change was saved, nothing to ask.
TEST_F(NestingTest, CloseDuringAWaitIsHeldUntilTheCallsEnd)
{
    open({row("ann", "n1")});
    ds().edit();
    ds().findField("number")->setText("n2");
    std::optional<StoppedServer> stopped;
    stopped.emplace();
    bool closedAtOnce = true, shownWhileWaiting = false;
    after(300, [&] {
        QCloseEvent fromTheWindowSystem;
        QApplication::sendEvent(&form(), &fromTheWindowSystem);
        closedAtOnce = form().close() || fromTheWindowSystem.isAccepted();
        after(500, [&] {
            shownWhileWaiting = form().isVisible();
            stopped.reset();
        });
    });
    ds().post();
    EXPECT_FALSE(closedAtOnce);
    EXPECT_TRUE(shownWhileWaiting);
    for (int i = 0; i < 50 && form().isVisible(); ++i)
        QTest::qWait(20);
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{row("ann", "n2")}));
}

// A quit asked for during a wait is held until the call has ended; the wait goes on
// painting with Cancel meanwhile instead of blocking.
TEST_F(NestingTest, QuitDuringAWaitWaitsForTheCallsEnd)
{
    open({row("ann", "n1")});
    Watch watch(form().DBGrid1);
    int ticksAtQuit = -1, ticksAtResume = -1;
    bool postEnded = false;
    std::optional<StoppedServer> stopped;
    after(0, [&] {
        stopped.emplace();
        ds().edit();
        ds().findField("number")->setText("n2");
        after(300, [&] {
            ticksAtQuit = watch.ticks;
            QCoreApplication::quit();
            after(1500, [&] {
                ticksAtResume = watch.ticks;
                stopped.reset();
            });
        });
        guarded([&] { ds().post(); });
        postEnded = true;
    });
    QCoreApplication::exec();

    EXPECT_TRUE(postEnded);
    EXPECT_GT(ticksAtResume - ticksAtQuit, 20);
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{row("ann", "n2")}));
    // Then the quit ran as usual: it closed the window, with nothing left to lose.
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(dialogs.questions.empty());
}

// Closing with a commit in doubt says the changes may have been written, and ends the
// session that sent it before the window goes: a COMMIT still held on the server could
// otherwise land after the program ended.
TEST(CloseInDoubt, SaysTheChangesMayHaveBeenWrittenAndEndsTheirSession)
{
    RecordingDialogs dialogs;
    dialogs.yesNoAnswer = true;
    TestDatabase db("nest_close_in_doubt");
    FaultRelay relay(TestDatabase::port());
    ConnectionSettings settings = db.settings();
    settings.params.set("Port", std::to_string(relay.port()));
    settings.params.set("SslMode", "disabled");
    settings.params.set("ReadTimeout", "2");
    settings.params.set("ConnectTimeout", "2");
    TForm1 form(settings);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TSimpleDataSet &ds = *form.SimpleDataSet1;

    relay.cutAt("COMMIT", FaultRelay::Cut::Hold); // its session stays open on the server
    relay.refuse(true);                           // and the settle cannot reach it
    guarded([&] {
        ds.append();
        for (int i = 0; i < 5; ++i)
            ds.field(i).setText(*row("cid", "c1")[static_cast<std::size_t>(i)]);
        ds.post();
    });
    ASSERT_TRUE(ds.commitInDoubt());
    const std::vector<std::string> held = db.sessions();
    ASSERT_FALSE(held.empty());
    relay.refuse(false);

    EXPECT_TRUE(form.close());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "1 change(s) may or may not have been written to the "
                                    "server. Close and discard them?");
    for (const std::string &id : held) {
        const std::vector<std::string> now = db.sessions();
        EXPECT_EQ(std::find(now.begin(), now.end(), id), now.end()) << "session " << id;
    }
}

/// Answers the delete's question only after the event loop has run a while.
class SlowConfirm : public RecordingDialogs
{
  public:
    bool confirm(const std::string &text) override
    {
        QTest::qWait(400);
        return RecordingDialogs::confirm(text);
    }
};

// The find box searches in steps between events: a step during the delete's question
// must not move the record the delete then hits.
TEST(DeleteConfirmation, HitsTheRecordCurrentWhenAskedWhileFindSteps)
{
    SlowConfirm dialogs;
    auto dataSet = std::make_unique<TSimpleDataSet>("SimpleDataSet1");
    constexpr int Rows = 700000; // more than one step of the find
    std::vector<TSimpleDataSet::MemoryRow> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i)
        rows.push_back({"r" + std::to_string(i), "pw", std::to_string(i), "1", "0"});
    rows.back()[0] = "target";
    auto held = std::make_shared<std::vector<TSimpleDataSet::MemoryRow>>(std::move(rows));
    dataSet->openWithRows(*held);
    dataSet->close();
    TForm1 form(std::move(dataSet));
    form.SimpleDataSet1->afterDelete = nullptr; // nothing to apply to: rows in memory
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.SimpleDataSet1->recNo(), 1u);

    form.findBox()->open();
    form.findBox()->findChild<QLineEdit *>()->setText(QStringLiteral("target"));
    ASSERT_TRUE(form.findBox()->searching());
    form.DBNavigator1->btnClick(TDBNavigator::Delete);

    ASSERT_EQ(dialogs.confirms.size(), 1u);
    EXPECT_EQ(form.SimpleDataSet1->recordCount(), static_cast<std::size_t>(Rows - 1));
    EXPECT_EQ(form.SimpleDataSet1->displayText(0, 0), "r1");
    // The find went on once the question was answered.
    for (int i = 0; i < 200 && form.findBox()->searching(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(form.SimpleDataSet1->findField("name")->asString(), "target");
}

} // namespace
