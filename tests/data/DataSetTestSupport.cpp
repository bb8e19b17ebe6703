// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/data/DataSetTestSupport.h"

#include <stdexcept>

// Lets tests state dataset behaviour as short strings. letterRows makes predictable records,
// runStep turns one step word into one or more dataset calls, and describe folds the resulting
// state into a single line; render does the same for a list of statement parameters. Dataset
// errors pass through runStep untouched, while a mistake in the script itself raises
// std::logic_error.
std::string render(const std::vector<SqlParam> &params)
{
    std::string out;
    for (const SqlParam &p : params) {
        // Each parameter adds at least one character, so out is empty only before the first. Null,
        // Text "ab" and Int32 5 give "N T:ab I:5".
        out += out.empty() ? "" : " ";
        switch (p.kind) {
        case SqlParam::Kind::Null:
            out += "N";
            break;
        case SqlParam::Kind::Text:
            out += "T:" + std::string(p.text);
            break;
        case SqlParam::Kind::Int32:
            out += "I:" + std::to_string(p.value);
            break;
        }
    }
    return out;
}

std::vector<TSimpleDataSet::MemoryRow> letterRows(std::size_t count)
{
    std::vector<TSimpleDataSet::MemoryRow> rows;
    for (std::size_t i = 0; i < count; ++i) {
        std::string n = std::to_string(i + 1);
        // For i = 2 this is "c", "pw3", "n3", "1", "0". The names are letters for up to 26 rows
        // only.
        rows.push_back({std::string(1, static_cast<char>('a' + i)), "pw" + n, "n" + n, "1", "0"});
    }
    return rows;
}

void runStep(TSimpleDataSet &ds, const std::string &step)
{
    // Fixed words are compared first, and a step counts as a field write only when nothing else
    // matched.
    if (step == "first")
        ds.first();
    else if (step == "prior")
        ds.prior();
    else if (step == "next")
        ds.next();
    else if (step == "last")
        ds.last();
    else if (step == "insert")
        ds.insert();
    else if (step == "append")
        ds.append();
    else if (step == "edit")
        ds.edit();
    else if (step == "post")
        ds.post();
    else if (step == "cancel")
        ds.cancel();
    else if (step == "delete")
        ds.deleteRecord();
    else if (step == "refresh")
        ds.refresh();
    else if (step.rfind("moveBy:", 0) == 0)
        ds.moveBy(std::stol(step.substr(7)));
    else if (step.rfind("row:", 0) == 0)
        ds.moveToRow(std::stoul(step.substr(4)));
    else if (step == "fill") {
        // All five fields are required, so a post after "fill" passes the check.
        ds.findField("name")->setText("N");
        ds.findField("password")->setText("P");
        ds.findField("number")->setText("9");
        ds.findField("languages")->setText("0");
        ds.findField("control")->setText("1");
    } else if (auto eq = step.find('='); eq != std::string::npos) {
        TField *f = ds.findField(step.substr(0, eq));
        if (!f)
            throw std::logic_error("no field in step " + step);
        // "name=" leaves an empty value that goes to setText(), while "name=null" calls clear(),
        // so the literal text null can't be written this way.
        std::string value = step.substr(eq + 1);
        if (value == "null")
            f->clear();
        else
            f->setText(value);
    } else {
        throw std::logic_error("unknown step " + step);
    }
}

std::string describe(const TSimpleDataSet &ds)
{
    // Indexed by the numeric value of DataSetState, so the order must match the enum.
    static const char *const states[] = {"Inactive", "Browse", "Edit", "Insert"};
    std::string s = states[static_cast<int>(ds.state())];
    s += " " + std::to_string(ds.recNo()) + "/" + std::to_string(ds.recordCount());
    if (ds.bof())
        s += " bof";
    if (ds.eof())
        s += " eof";
    s += " ch=" + std::to_string(ds.changeCount());
    // Shows the edit buffer while editing. A null name and an empty one both print as "cur=".
    s += " cur=" + std::string(ds.field(0).text());
    return s;
}
