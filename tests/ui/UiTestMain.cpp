// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/PooledThreads.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char **argv)
{
    // Where the private server and the driver module are, when ctest did not say.
    setenv("QUENMARROW_TEST_DB", QM_TEST_DB_DIR, 0);
    setenv("QUENMARROW_BUILD_DIR", QM_BUILD_DIR, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    waitForPooledThreadsAtExit();
    return RUN_ALL_TESTS();
}
