// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// A server that stops answering while the window waits for it: the window's thread keeps
// running its event loop, the progress window offers Cancel, and nothing is lost or
// written twice once the server goes on.
#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "session/Exceptions.h"
#include "tests/common/FaultRelay.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/TestServer.h"
#include "tests/thread/StoppedServer.h"
#include "ui/ProgressWindow.h"
#include "ui/Unit1.h"
#include "ui/controls/TDBGrid.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <sys/types.h>

namespace
{

ServerRow row(const char *name, const char *number)
{
    return {std::string(name), std::string("pw"), std::string(number), std::string("1"),
            std::string("0")};
}

class StoppedServerTest : public ::testing::Test
{
  protected:
    /// The main window on a fresh database holding rows; through a relay when given.
    void open(const std::vector<ServerRow> &rows, const FaultRelay *relay = nullptr)
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_db = std::make_unique<TestDatabase>(std::string("thread_") + info->name());
        for (const ServerRow &r : rows)
            m_db->insertUser(r);
        ConnectionSettings settings = m_db->settings();
        if (relay) {
            settings.params.set("Port", std::to_string(relay->port()));
            settings.params.set("SslMode", "disabled");
        }
        m_form = std::make_unique<TForm1>(settings);
        m_form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void TearDown() override
    {
        m_form.reset();
        m_db.reset();
    }

    TSimpleDataSet &ds() { return *m_form->SimpleDataSet1; }
    TestDatabase &db() { return *m_db; }
    QWidget *gridViewport()
    {
        return m_form->findChild<TDBGrid *>("DBGrid1")->findChild<QWidget *>("qt_scrollarea_viewport");
    }
    /// Moves to the record named name and gives it a new number; the post applies.
    std::string changeNumber(const char *name, const char *number)
    {
        for (ds().first(); !ds().eof() && ds().findField("name")->asString() != name;)
            ds().next();
        ds().edit();
        ds().findField("number")->setText(number);
        try {
            ds().post();
        } catch (const EDatabaseError &e) {
            return e.message();
        }
        return {};
    }

    RecordingDialogs dialogs;

  private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TForm1> m_form;
};

TEST_F(StoppedServerTest, PostWaitsWithTheLoopRunningAndCancelKeepsTheChangePending)
{
    open({row("ann", "n1"), row("bob", "b1")});
    Watch watch(gridViewport());
    watch.onProgress = pressCancel;
    std::string error;
    {
        StoppedServer stopped;
        error = changeNumber("ann", "n2");
    }
    EXPECT_EQ(error, englishText(Problem(TSimpleDataSet::CancelledPendingMessage)));
    EXPECT_EQ(watch.progressText, QStringLiteral("Waiting for the server…"));
    EXPECT_GT(watch.ticks, 10);
    EXPECT_GT(watch.paints, 0);
    EXPECT_EQ(ds().changeCount(), 1u);
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{row("ann", "n1"), row("bob", "b1")}));

    // The server is back: the next apply writes the change, once.
    EXPECT_EQ(ds().applyUpdates(0), 0);
    EXPECT_EQ(ds().changeCount(), 0u);
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{row("ann", "n2"), row("bob", "b1")}));
}

TEST_F(StoppedServerTest, RefreshCancelledKeepsTheRowsTheWindowHad)
{
    open({row("ann", "n1"), row("bob", "b1")});
    ds().last();
    Watch watch(gridViewport());
    watch.onProgress = pressCancel;
    {
        StoppedServer stopped;
        EXPECT_THROW(ds().refresh(), EAbort);
    }
    EXPECT_GT(watch.ticks, 10);
    EXPECT_GT(watch.paints, 0);
    EXPECT_TRUE(dialogs.errors.empty());
    ASSERT_EQ(ds().recordCount(), 2u);
    EXPECT_EQ(ds().recNo(), 2u);
    EXPECT_EQ(ds().displayText(0, 0), "ann");
    EXPECT_EQ(ds().displayText(1, 0), "bob");

    db().insertUser(row("cid", "c1"));
    ds().refresh();
    EXPECT_EQ(ds().recordCount(), 3u);
}

TEST_F(StoppedServerTest, SettleCancelledStaysInDoubtAndLaterWritesEachChangeOnce)
{
    FaultRelay relay(TestDatabase::port());
    open({row("ann", "n1"), row("bob", "b1")}, &relay);

    // COMMIT reaches the server, its reply does not, and no new session can be opened to
    // settle it: the change is in doubt.
    relay.cutAt("COMMIT", FaultRelay::Cut::After);
    relay.refuse(true);
    EXPECT_FALSE(changeNumber("ann", "n2").empty());
    relay.refuse(false);

    // The settle's read waits behind another client's lock while the server stops.
    TSQLConnection locker;
    locker.settings() = db().settings();
    locker.execute("LOCK TABLES users WRITE");
    Watch watch(gridViewport());
    std::optional<StoppedServer> stopped;
    watch.onProgress = [&](QWidget &window) {
        stopped.emplace();
        pressCancel(window);
    };
    EXPECT_EQ(changeNumber("bob", "b2"),
              englishText(Problem(TSimpleDataSet::CancelledInDoubtMessage)));
    EXPECT_GT(watch.ticks, 10);
    EXPECT_EQ(ds().changeCount(), 2u);
    stopped.reset();
    locker.execute("UNLOCK TABLES");
    locker.close();

    // Settled as committed: ann's change is not sent again, bob's goes once.
    EXPECT_EQ(ds().applyUpdates(0), 0);
    EXPECT_EQ(ds().changeCount(), 0u);
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{row("ann", "n2"), row("bob", "b2")}));
}

struct TextCase {
    ConnectionRequest::Activity activity;
    std::uint64_t rows;
    const char *text;
};

TEST(ProgressWindowText, SaysWhatTheCallDoes)
{
    const TextCase cases[] = {
        {ConnectionRequest::Activity::Waiting, 0, "Waiting for the server…"},
        {ConnectionRequest::Activity::ReadingRows, 0, "Reading rows… 0"},
        {ConnectionRequest::Activity::ReadingRows, 3400000, "Reading rows… 3,400,000"},
    };
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    for (const TextCase &c : cases)
        EXPECT_EQ(ProgressWindow::describe(c.activity, c.rows), QString::fromUtf8(c.text));
    QLocale::setDefault(before);
}

} // namespace
