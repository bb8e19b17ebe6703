// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

class TDBGrid;

/// Registers the grid's accessible table with Qt: a screen reader reads the grid as a
/// table of cells with column titles, and hears which cell is current. Safe to call again.
void installGridAccessibility();

/// The number of a cell among the children of the grid's accessible table.
int gridAccessibleChild(const TDBGrid &grid, int row, int column);
