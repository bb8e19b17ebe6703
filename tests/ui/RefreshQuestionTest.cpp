// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Refresh with a change pending that the server refused: the window asks whether to
// discard it and read the table again, instead of refusing with no way out.
#include "tests/ui/FormFixture.h"

#include "data/SimpleDataSet.h"

namespace
{

const char *const Question =
    "1 change(s) could not be written to the server. Discard them and read the table again?";

struct RefreshQuestionCase {
    const char *name;
    bool yes;
    std::size_t pending;
    const char *number; // the current record's afterwards
};

class RefreshQuestionTest : public FormTest,
                            public ::testing::WithParamInterface<RefreshQuestionCase>
{
};

TEST_P(RefreshQuestionTest, AnswerDecidesAndNothingElseChanges)
{
    const RefreshQuestionCase &c = GetParam();
    openForm({user("a", "pw", "n1")});
    db().exec("update users set number = 'other'"); // another user was first
    dataSet().edit();
    dataSet().findField("number")->setText("mine");
    press(TDBNavigator::Post);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    ASSERT_EQ(dataSet().changeCount(), 1u);

    dialogs.yesNoAnswer = c.yes;
    press(TDBNavigator::Refresh);
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{Question});
    EXPECT_EQ(dialogs.errors.size(), 1u) << "the answer is the whole reply: no error box";
    EXPECT_EQ(dataSet().changeCount(), c.pending);
    EXPECT_EQ(fieldText("number"), c.number);
}

INSTANTIATE_TEST_SUITE_P(Answers, RefreshQuestionTest,
                         ::testing::Values(RefreshQuestionCase{"yes", true, 0, "other"},
                                           RefreshQuestionCase{"no", false, 1, "mine"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
