// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// The real entry, in process, with a settings file as a user writes it: boxes answered,
// the main window closed as soon as it shows, stderr captured.
#include "app/Application.h"
#include "app/Startup.h"
#include "tests/common/BoxAnswerer.h"
#include "tests/common/TestServer.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>

/// Sets an environment variable for the object's lifetime.
class ScopedEnv
{
  public:
    ScopedEnv(const char *name, const std::string &value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

  private:
    const char *m_name;
    std::optional<std::string> m_old;
};

struct ProgramRun {
    int rc = -1;
    std::string err;
    std::vector<BoxAnswerer::Seen> boxes;
    bool shown = false;
};

/// Runs the program with the settings file at path.
inline ProgramRun runProgramWith(const std::string &path)
{
    ScopedEnv config("QUENMARROW_CONFIG", path);
    BoxAnswerer answerer;
    ProgramRun out;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == "Form1") {
                out.shown = true;
                w->close();
            }
    });
    watch.start(10);
    testing::internal::CaptureStderr();
    out.rc = runProgram(*static_cast<TApplication *>(QCoreApplication::instance()));
    out.err = testing::internal::GetCapturedStderr();
    out.boxes = answerer.seen;
    return out;
}

/// Writes settingsText to a private file named after the test in the build folder and
/// runs the program with it.
inline ProgramRun runProgramWithText(const std::string &settingsText, const std::string &name)
{
    const std::string path = TestDatabase::buildDir() + "/" + name + ".ini";
    std::ofstream(path) << settingsText;
    chmod(path.c_str(), 0600);
    return runProgramWith(path);
}
