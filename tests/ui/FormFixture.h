// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "tests/common/RecordingDialogs.h"
#include "tests/common/TestServer.h"
#include "ui/Unit1.h"
#include "ui/controls/TDBNavigator.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QString>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class QRadioButton;
class TDBCheckBox;
class TDBEdit;
class TDBGrid;
class TDBRadioGroup;

/// A main window on a fresh database of its own, shown and active, with the grid's model
/// under a model tester and the boxes answered by RecordingDialogs.
class FormTest : public ::testing::Test
{
  protected:
    void TearDown() override;

    /// Creates the database with rows (name, password, number, languages, control) and
    /// opens the window on it.
    void openForm(const std::vector<ServerRow> &rows = {});

    TForm1 &form() { return *m_form; }
    TSimpleDataSet &dataSet() { return *m_form->SimpleDataSet1; }
    TestDatabase &db() { return *m_db; }
    TDBGrid *grid();
    TDBEdit *edit(const char *name);
    TDBRadioGroup *languages();
    QRadioButton *languageButton(int index);
    TDBCheckBox *checkBox();
    TDBNavigator *navigator();

    /// Clicks a navigator button with the mouse.
    void press(TDBNavigator::Button button);
    /// Sends keys to whatever has the focus, as a keyboard does.
    void typeText(const QString &text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void clickOn(QWidget *widget);
    QString focusName() const;
    QWidget *focused() const;
    /// Text of a field of the dataset's current record ("<null>" when null).
    std::string fieldText(const char *fieldName);

    RecordingDialogs dialogs;

  private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

/// A users row; "" stands for NULL in integer columns only through std::nullopt.
ServerRow user(const char *name, const char *password, const char *number,
               std::optional<std::string> languages = "1",
               std::optional<std::string> control = "1");
