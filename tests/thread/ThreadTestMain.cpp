// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/PooledThreads.h"
#include "ui/ProgressWindow.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char **argv)
{
    // The server these tests stop is theirs alone; the driver module is in the build.
    setenv("QUENMARROW_TEST_DB", QM_STOP_DB_DIR, 1);
    setenv("QUENMARROW_BUILD_DIR", QM_BUILD_DIR, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    waitForPooledThreadsAtExit();
    ProgressWaiter waiter;
    RequestWaiter::install(&waiter);
    const int rc = RUN_ALL_TESTS();
    RequestWaiter::install(nullptr);
    return rc;
}
