// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Text entry into the name field by every path, and what closing the window does with a
// change not yet posted. Every case ends on the server.
#include "tests/ui/FormFixture.h"

#include "data/SimpleDataSet.h"
#include "ui/controls/TDBCheckBox.h"
#include "ui/controls/TDBEdit.h"
#include "ui/controls/TDBGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QRadioButton>
#include <QTest>
#include <QTextBoundaryFinder>

using B = TDBNavigator::Button;

namespace
{

// One UTF-16 unit per character, so left(12) on this string cuts exactly one character off.
const QString kChinese13 = QStringLiteral("一二三四五六七八九十甲乙丙");
// Man, woman and girl joined by two zero-width joiners: five code points and eight UTF-16 units,
// but one character to the user.
const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
// A plain e followed by a combining acute accent: two code points, shown as one character.
const QString kAcute = QStringLiteral("e\u0301");
// A flag is a pair of regional indicators, so it counts as two code points; half a pair would show
// as a different sign.
const QString kFlagTw = QStringLiteral("\U0001F1F9\U0001F1FC");
const QString kFlagJp = QStringLiteral("\U0001F1EF\U0001F1F5");
const QString kSmile = QStringLiteral("\U0001F600");
const QString kRareHan = QStringLiteral("\U00020BB7"); // outside the BMP

// The limit counts code points, but a character the user sees as one is kept whole or not at all.
// Ten letters and the family make 10 + 5 = 15, so the family goes entirely; seven letters and the
// family make 12 and stay. Nine letters and two flags make 13, so the second flag goes and 11
// remain.
struct EntryCase {
    const char *name;
    QString text;
    QString kept; // what the twelve characters of name keep
};

// Built on the first call, which comes from a running test, when the string constants above are
// already set up.
const std::vector<EntryCase> &entryCases()
{
    static const std::vector<EntryCase> cases{
        {"LatinAtLimit", "abcdefghijkl", "abcdefghijkl"},
        {"LatinOnePast", "abcdefghijklm", "abcdefghijkl"},
        {"ChineseAtLimit", kChinese13.left(12), kChinese13.left(12)},
        {"ChineseOnePast", kChinese13, kChinese13.left(12)},
        {"MixedOnePast", "ab" + kChinese13.left(11), "ab" + kChinese13.left(10)},
        {"EmojiOnePast", kSmile.repeated(13), kSmile.repeated(12)},
        {"RareHanOnePast", kRareHan.repeated(13), kRareHan.repeated(12)},
        {"ZwjSequenceAtLimit", "abcdefg" + kFamily, "abcdefg" + kFamily},
        {"ZwjSequenceAcrossLimit", "abcdefghij" + kFamily, "abcdefghij"},
        {"CombiningMarkAtLimit", "abcdefghij" + kAcute, "abcdefghij" + kAcute},
        {"CombiningMarkAcrossLimit", "abcdefghijk" + kAcute, "abcdefghijk"},
        {"FlagsStayPaired", "abcdefghi" + kFlagTw + kFlagJp, "abcdefghi" + kFlagTw},
    };
    return cases;
}

// The first three paths enter text into DBEdit2, the other three into the name column of the grid.
enum class Path { Typed, Pasted, InputMethod, GridTyped, GridPasted, GridInputMethod };

struct PathCase {
    const char *name;
    Path path;
};

std::ostream &operator<<(std::ostream &os, const PathCase &c)
{
    return os << c.name;
}

/// One key event per user-visible character, as a keyboard or an input method sends it.
void typeCharacters(const QString &text)
{
    // Splitting by graphemes keeps surrogate pairs, joined emoji and combining marks in one event.
    // The finder returns -1 past the end, so an empty text sends nothing.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // Looked up again for each character, because a key can move the focus, as when typing in
        // the grid opens a cell editor.
        QWidget *target = QApplication::focusWidget();
        // Leaves this helper only; the calling test runs on with the failure recorded.
        ASSERT_NE(target, nullptr);
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(start, end - start),
                            Qt::NoModifier);
        start = end;
    }
}

// Sends a finished commit with no preedit text before it, straight to the target whether or not
// that has the focus.
void commitText(QWidget *target, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(target, &commit);
}

class EntryPathTest : public FormTest, public ::testing::WithParamInterface<PathCase>
{
  protected:
    /// Replaces the current record's name by text along the path; returns what shows.
    QString enter(Path path, const QString &text)
    {
        TDBEdit *name = edit("DBEdit2");
        switch (path) {
        case Path::Typed:
        case Path::Pasted:
        case Path::InputMethod:
            name->setFocus(Qt::OtherFocusReason);
            // The name already holds text; without the selection the new text would be added to it
            // and the limit would be reached too early.
            name->selectAll();
            if (path == Path::Typed) {
                typeCharacters(text);
            } else if (path == Path::Pasted) {
                QApplication::clipboard()->setText(text);
                key(Qt::Key_V, Qt::ControlModifier);
            } else {
                commitText(name, text);
            }
            return name->text();
        case Path::GridTyped:
        case Path::GridPasted:
        case Path::GridInputMethod:
            grid()->setFocus(Qt::OtherFocusReason);
            grid()->setCurrentIndex(grid()->model()->index(0, 1)); // the name column
            if (path == Path::GridTyped) {
                // Needs no selection: the first character typed on a cell that is not open
                // replaces its content.
                typeCharacters(text);
            } else if (path == Path::GridPasted) {
                key(Qt::Key_F2);
                // F2 opens the cell on its old value, so that has to be selected for the paste to
                // replace it.
                key(Qt::Key_A, Qt::ControlModifier);
                QApplication::clipboard()->setText(text);
                key(Qt::Key_V, Qt::ControlModifier);
            } else {
                commitText(grid(), text);
            }
            // The marker equals no expected text, so a cell editor that did not open or has closed
            // fails the comparison readably instead of crashing on a null pointer.
            return grid()->cellEditor() ? grid()->cellEditor()->text() : QStringLiteral("<closed>");
        }
        return {};
    }
};

// All twelve cases run in one window on one record, so each starts from the name the previous one
// stored, and the path has to replace it completely. The text is checked twice, as shown in the
// control and as stored on the server.
TEST_P(EntryPathTest, KeepsWholeCharactersWithinTheLimitAndStoresThem)
{
    openForm({user("alice", "pw", "1")});
    for (const EntryCase &c : entryCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enter(GetParam().path, c.text), c.kept);
        press(B::Post);
        // The message is built only when the check fails, that is when there is an error, so
        // front() is not called on an empty list.
        EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
        // Keeps an error in one case from failing the cases after it.
        dialogs.errors.clear();
        const std::vector<ServerRow> rows = db().users();
        // Post has to update the one record and not add another; the check also guards the access
        // to rows[0].
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(QString::fromStdString(rows[0][0].value_or("<null>")), c.kept);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EntryPathTest,
                         ::testing::Values(PathCase{"Typed", Path::Typed},
                                           PathCase{"Pasted", Path::Pasted},
                                           PathCase{"InputMethod", Path::InputMethod},
                                           PathCase{"GridTyped", Path::GridTyped},
                                           PathCase{"GridPasted", Path::GridPasted},
                                           PathCase{"GridInputMethod", Path::GridInputMethod}),
                         [](const auto &info) { return std::string(info.param.name); });

// The first keystroke is the special one: it has to switch the dataset to edit state and still
// arrive as text.
struct FirstKeyCase {
    const char *name;
    bool inGrid;
    QString character;
};

std::ostream &operator<<(std::ostream &os, const FirstKeyCase &c)
{
    return os << c.name;
}

class FirstKeyTest : public FormTest, public ::testing::WithParamInterface<FirstKeyCase>
{
};

TEST_P(FirstKeyTest, CharacterOutsideTheBmpStartsEditingAndShows)
{
    openForm({user("alice", "pw", "1")});
    const FirstKeyCase &c = GetParam();
    if (c.inGrid) {
        grid()->setCurrentIndex(grid()->model()->index(0, 1));
    } else {
        clickOn(edit("DBEdit2"));
        // Puts the caret behind alice with nothing selected, so the character is appended and the
        // expected text is the old name plus it.
        edit("DBEdit2")->end(false);
    }
    // Neither the focus nor moving the caret may start an edit; otherwise the check after the key
    // would prove nothing.
    ASSERT_EQ(dataSet().state(), DataSetState::Browse);
    // The character is a surrogate pair, two UTF-16 units in one event. Code that looked at the
    // first unit alone would not take it for a printable character.
    QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, c.character, Qt::NoModifier);
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    if (c.inGrid) {
        ASSERT_NE(grid()->cellEditor(), nullptr);
        EXPECT_EQ(grid()->cellEditor()->text(), c.character); // typed over the cell
    } else {
        EXPECT_EQ(edit("DBEdit2")->text(), "alice" + c.character);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, FirstKeyTest,
                         ::testing::Values(FirstKeyCase{"EditorEmoji", false, kSmile},
                                           FirstKeyCase{"EditorRareHan", false, kRareHan},
                                           FirstKeyCase{"GridEmoji", true, kSmile},
                                           FirstKeyCase{"GridRareHan", true, kRareHan}),
                         [](const auto &info) { return std::string(info.param.name); });

// A name longer than the field, as a wider column holds it, can be shortened a character
// at a time; it can never grow.
struct ShortenCase {
    const char *name;
    bool inGrid;
    Qt::Key key;
    QString left; // 14 of the 15 characters
};

std::ostream &operator<<(std::ostream &os, const ShortenCase &c)
{
    return os << c.name;
}

class ShortenTest : public FormTest, public ::testing::WithParamInterface<ShortenCase>
{
};

// 13 + 2 = 15 characters, three over the limit of twelve. It has to stand after kChinese13, since
// constants in one file are set up in order.
const QString kWideName = kChinese13 + "xy";

TEST_P(ShortenTest, WiderValueLosesOneCharacterPerKey)
{
    openForm();
    // Done behind the open window: the wider column takes the 15 characters that the name field
    // would refuse, and Refresh then brings the row in.
    db().exec("alter table users modify name varchar(20)");
    db().insertUser(user(kWideName.toStdString().c_str(), "pw", "1"));
    press(B::Refresh);
    ASSERT_EQ(fieldText("name"), kWideName.toStdString());
    const ShortenCase &c = GetParam();
    QLineEdit *editor = edit("DBEdit2");
    if (c.inGrid) {
        grid()->setFocus(Qt::OtherFocusReason);
        grid()->setCurrentIndex(grid()->model()->index(0, 1));
        key(Qt::Key_F2);
        // Can be fetched only after F2, as no cell editor exists before; from here on both kinds
        // of editor are driven through the same pointer.
        editor = grid()->cellEditor();
        ASSERT_NE(editor, nullptr);
    } else {
        clickOn(editor);
    }
    // Delete removes the character after the caret and Backspace the one before it, so they start
    // at opposite ends. Passing false also clears any selection, which a single key would
    // otherwise remove whole.
    if (c.key == Qt::Key_Delete)
        editor->home(false);
    else
        editor->end(false);
    key(c.key);
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    EXPECT_EQ(editor->text(), c.left);
    // At 14 characters the name is still two over the limit, so the place just freed must not be
    // filled again.
    typeCharacters(QStringLiteral("z")); // growth past the limit stays refused
    EXPECT_EQ(editor->text(), c.left);
    press(B::Post);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    // All 14 characters have to arrive: the post must not trim the name to twelve.
    EXPECT_EQ(db().users().at(0).at(0), c.left.toStdString()); // nothing more was cut
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ShortenTest,
    ::testing::Values(ShortenCase{"EditorBackspace", false, Qt::Key_Backspace, kWideName.left(14)},
                      ShortenCase{"EditorDelete", false, Qt::Key_Delete, kWideName.mid(1)},
                      ShortenCase{"GridBackspace", true, Qt::Key_Backspace, kWideName.left(14)},
                      ShortenCase{"GridDelete", true, Qt::Key_Delete, kWideName.mid(1)}),
    [](const auto &info) { return std::string(info.param.name); });

// Does without the form fixture, because the window must fail while it is being constructed. The
// table is built again with a name column one character short of the twelve the field expects.
TEST(TextColumnTest, NameColumnShorterThanTwelveCharactersStopsTheOpen)
{
    TestDatabase db("ui_TextColumn_short_name");
    db.exec("drop table users");
    db.exec("create table users (name varchar(11), password varchar(30), number varchar(30), "
            "languages int, control int) default charset=utf8mb4");
    try {
        TForm1 form(db.settings());
        // Reached only if the constructor did not throw; the try block is there so that the
        // message itself can be checked too.
        FAIL() << "the window opened on a name column of eleven characters";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find(
                      "SimpleDataSet1: Size mismatch for field 'name', expecting: 12 actual: 11"),
                  std::string::npos)
            << e.what();
    }
}

// ---- closing with a change not yet posted ----

const char *const kQuestion =
    "1 change(s) could not be written to the server. Close and discard them?";

// Closing takes the typed text from the editor to the field and posts it. The caret is put at the
// end first, so 1 becomes 12, and since the server accepts the change there is nothing to ask.
TEST_F(FormTest, CloseWritesAChangeTypedIntoAnEditor)
{
    openForm({user("alice", "pw", "1")});
    clickOn(edit("DBEdit4"));
    edit("DBEdit4")->end(false);
    typeText("2");
    EXPECT_TRUE(form().close());
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{user("alice", "pw", "12")}));
}

// One step more than for an editor: the text is still in the open cell and has to be written to
// the field before the post.
TEST_F(FormTest, CloseWritesAChangeTypedIntoAGridCell)
{
    openForm({user("alice", "pw", "1")});
    grid()->setCurrentIndex(grid()->model()->index(0, 1));
    typeText("bob"); // still in the cell editor
    EXPECT_TRUE(form().close());
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{user("bob", "pw", "1")}));
}

// The new record has no name or password, so posting it would fail; as nothing was entered it is
// dropped without a word, and only alice remains.
TEST_F(FormTest, CloseDropsAnUntouchedNewRecordWithoutAQuestion)
{
    openForm({user("alice", "pw", "1")});
    press(B::Insert);
    EXPECT_TRUE(form().close());
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(db().users().size(), 1u);
}

// The first close tries to post, shows the reason and keeps the window open with the record
// intact. The next one, with the record still incomplete, asks. No leaves everything as it was;
// yes closes and loses the record.
TEST_F(FormTest, CloseKeepsAnIncompleteNewRecordThenAsks)
{
    openForm({user("alice", "pw", "1")});
    clickOn(edit("DBEdit2")); // first, so that the grid does not drop the new record
    press(B::Insert);
    // The button press leaves the focus in DBEdit2, so this fills the name and the first missing
    // field is the password.
    typeText("bob");
    EXPECT_FALSE(form().close());
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Field 'password' must have a value."});
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    EXPECT_EQ(fieldText("name"), "bob");
    EXPECT_TRUE(dialogs.questions.empty());

    dialogs.yesNoAnswer = false;
    EXPECT_FALSE(form().close());
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{kQuestion});
    EXPECT_EQ(dialogs.errors.size(), 1u); // the reason was shown once
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    EXPECT_EQ(edit("DBEdit2")->text(), "bob");

    dialogs.yesNoAnswer = true;
    EXPECT_TRUE(form().close());
    EXPECT_EQ(db().users().size(), 1u); // discarded as agreed
}

// A failed close must not condemn the record: the next close tries to write again, and once the
// missing values are there it succeeds without the question.
TEST_F(FormTest, CloseWritesANewRecordCompletedAfterAFailedClose)
{
    openForm({user("alice", "pw", "1")});
    clickOn(edit("DBEdit2")); // first, so that the grid does not drop the new record
    press(B::Insert);
    typeText("bob");
    EXPECT_FALSE(form().close());
    clickOn(edit("DBEdit3"));
    typeText("secret");
    clickOn(edit("DBEdit4"));
    typeText("2");
    clickOn(languageButton(1));
    clickOn(checkBox());
    EXPECT_TRUE(form().close());
    EXPECT_TRUE(dialogs.questions.empty());
    // The values follow the table's columns: name, password, number, languages, control.
    EXPECT_EQ(db().users(), (std::vector<ServerRow>{user("alice", "pw", "1"),
                                                    user("bob", "secret", "2", "0", "1")}));
}

// Here the record is complete but the server no longer has the row, so the update is refused. The
// first close shows that and keeps the change pending; the second asks about it.
TEST_F(FormTest, CloseShowsARefusedChangeAndAsksNextTime)
{
    openForm({user("alice", "pw", "1")});
    db().exec("delete from users"); // our update will find nothing
    clickOn(edit("DBEdit4"));
    typeText("2");
    EXPECT_FALSE(form().close());
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_NE(dialogs.errors[0].find("Record not found or changed by another user"),
              std::string::npos)
        << dialogs.errors[0];
    EXPECT_EQ(dataSet().changeCount(), 1u);

    dialogs.yesNoAnswer = true;
    EXPECT_TRUE(form().close());
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{kQuestion});
    // Agreeing discards the change; it must not bring the deleted row back.
    EXPECT_TRUE(db().users().empty());
}

} // namespace
