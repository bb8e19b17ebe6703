// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/DataSource.h"
#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "tests/common/TestRows.h"

#include <string>
#include <vector>

/// Rows "a", "b", "c", ... with every field filled: name, password pw<i>, number n<i>,
/// languages 1, control 0.
std::vector<TSimpleDataSet::MemoryRow> letterRows(std::size_t count);

/// Statement parameters as "N", "T:<text>" or "I:<number>", separated by spaces.
std::string render(const std::vector<SqlParam> &params);

/// Runs one step of a small script on the dataset: first, prior, next, last, insert,
/// append, edit, post, cancel, delete, refresh, moveBy:<n>, row:<n> (moveToRow), fill
/// (all five fields), <field>=<text> (setText), <field>=null (clear).
void runStep(TSimpleDataSet &ds, const std::string &step);

/// "<State> <recNo>/<recordCount>[ bof][ eof] ch=<changeCount> cur=<name>".
std::string describe(const TSimpleDataSet &ds);

/// A link that writes every notification it hears into a shared journal, as
/// "<tag>:<event>[(<arg>)]".
class RecordingLink : public TDataLink
{
  public:
    RecordingLink(std::string tag, std::vector<std::string> &journal)
        : m_tag(std::move(tag)), m_journal(journal)
    {
    }

    void activeChanged() override { log("activeChanged"); }
    void dataSetChanged() override { log("dataSetChanged"); }
    void recordChanged(const TField *field) override
    {
        log("recordChanged(" + (field ? field->fieldName() : std::string("*")) + ")");
    }
    void stateChanged() override { log("stateChanged"); }
    void scrolled(std::size_t previousRow) override
    {
        log("scrolled(" + std::to_string(previousRow) + ")");
    }
    void rowInserted(std::size_t row) override { log("rowInserted(" + std::to_string(row) + ")"); }
    void rowRemoved(std::size_t row) override { log("rowRemoved(" + std::to_string(row) + ")"); }
    void updateData() override { log("updateData"); }
    bool focusControl(const TField &field) override
    {
        log("focusControl(" + field.fieldName() + ")");
        return takesFocusFor == field.fieldName();
    }

    std::string takesFocusFor;

  private:
    void log(const std::string &what) { m_journal.push_back(m_tag + ":" + what); }
    std::string m_tag;
    std::vector<std::string> &m_journal;
};

/// Keeps a row count the way a grid model does, from the notifications alone.
class RowCountingLink : public TDataLink
{
  public:
    void activeChanged() override { reset(); }
    void dataSetChanged() override { reset(); }
    void rowInserted(std::size_t) override { ++rows; }
    void rowRemoved(std::size_t) override { --rows; }
    long rows = 0;

  private:
    void reset() { rows = dataSet() ? static_cast<long>(dataSet()->displayCount()) : 0; }
};
