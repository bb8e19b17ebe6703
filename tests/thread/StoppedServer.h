// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// The tests' server stopped for real, and what the window's thread does meanwhile.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <sys/types.h>

/// Stops the tests' server for real (SIGSTOP) until resume() or the end of the scope.
class StoppedServer
{
  public:
    StoppedServer()
    {
        std::ifstream(std::string(std::getenv("QUENMARROW_TEST_DB")) + "/mysqld.pid") >> m_pid;
        EXPECT_GT(m_pid, 0);
        if (m_pid > 0) {
            ::kill(m_pid, SIGSTOP);
            EXPECT_TRUE(waitUntilStopped()) << "the server did not stop";
        }
    }
    ~StoppedServer() { resume(); }
    void resume()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

  private:
    // kill() only asks: each of the server's threads stops on its own way back from the
    // kernel, so a request sent at once could still be answered.
    bool waitUntilStopped() const
    {
        const std::filesystem::path tasks = "/proc/" + std::to_string(m_pid) + "/task";
        for (int i = 0; i < 500; ++i) {
            bool all = true;
            std::error_code ec;
            for (const auto &task : std::filesystem::directory_iterator(tasks, ec)) {
                std::ifstream stat(task.path() / "stat");
                std::string line;
                std::getline(stat, line);
                const auto close = line.rfind(')');
                const char state = close != std::string::npos && close + 2 < line.size()
                                       ? line[close + 2]
                                       : '?';
                all = all && (state == 'T' || state == 't');
            }
            if (all && !ec)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    pid_t m_pid = 0;
};

/// What the window's thread did while a call waited: timer ticks, grid repaints, and the
/// progress window's text. onProgress runs once, when the progress window first shows.
class Watch : public QObject
{
  public:
    explicit Watch(QWidget *painted) : m_painted(painted)
    {
        painted->installEventFilter(this);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(20);
    }

    int ticks = 0;
    int paints = 0;
    QString progressText;
    std::function<void(QWidget &window)> onProgress;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_painted && event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

  private:
    void tick()
    {
        ++ticks;
        m_painted->update();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("ProgressWindow") || !w->isVisible())
                continue;
            // What it said first; after Cancel it says so.
            if (progressText.isEmpty())
                progressText = w->findChild<QLabel *>("ProgressText")->text();
            if (onProgress) {
                auto action = std::move(onProgress);
                onProgress = nullptr;
                action(*w);
            }
        }
    }

    QWidget *m_painted;
    QTimer m_timer;
};

inline void pressCancel(QWidget &progressWindow)
{
    auto *cancel = progressWindow.findChild<QPushButton *>("CancelButton");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->accessibleName(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
}

