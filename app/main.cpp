// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "app/Application.h"
#include "app/Startup.h"

int main(int, char **argv)
{
    TApplication app(argv[0]);
    return runProgram(app);
}
