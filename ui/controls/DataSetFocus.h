// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

/// Marks a focus move that the dataset asked for (a post naming a null field) rather than
/// the user: the grid must not treat it as the user leaving it, which would cancel the
/// very record the post is about.
class DataSetFocus
{
  public:
    DataSetFocus() { ++s_depth; }
    ~DataSetFocus() { --s_depth; }
    DataSetFocus(const DataSetFocus &) = delete;
    DataSetFocus &operator=(const DataSetFocus &) = delete;

    static bool moving() { return s_depth > 0; }

  private:
    static inline int s_depth = 0;
};
