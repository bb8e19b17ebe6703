// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers
#pragma once

/// In an address-sanitized build: at exit, before the leak check, waits (2 s at most) until
/// Qt's pooled threads are gone. Qt paints large areas on pooled threads; one that is still
/// ending holds the last reference to its thread data, which the check would report as a
/// leak of ours. Does nothing in other builds. Call once the application exists.
void waitForPooledThreadsAtExit();
