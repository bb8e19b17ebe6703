// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "app/Startup.h"

int main(int, char **argv)
{
    return runProgram(argv[0]);
}
