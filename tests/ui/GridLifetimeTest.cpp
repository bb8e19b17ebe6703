// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/ui/FormFixture.h"

#include "ui/controls/TDBGrid.h"
#include "ui/controls/TFieldLineEdit.h"

#include <QPointer>

// The editor's events reach the grid through the cell delegate, so the editor must be gone
// while the grid is still whole; going with the view's children, its focus-out would call
// into a grid already half destroyed.
TEST_F(FormTest, AnOpenCellEditorGoesBeforeTheGrid)
{
    openForm({user("alice", "a", "100"), user("bob", "b", "200")});
    grid()->setFocus(Qt::OtherFocusReason);
    key(Qt::Key_F2);
    typeText("9");
    QPointer<TFieldLineEdit> editor = grid()->cellEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->hasFocus());

    QObject *const gridObject = grid();
    bool gridWholeWhenEditorWent = false;
    QObject::connect(editor, &QObject::destroyed, [&] {
        gridWholeWhenEditorWent = qobject_cast<TDBGrid *>(gridObject) != nullptr;
    });
    delete form().DBGrid1; // as the window's teardown does
    form().DBGrid1 = nullptr;
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(gridWholeWhenEditorWent);
}
