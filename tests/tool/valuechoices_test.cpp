/*
 * Checks where a field's list of values comes from: the table's hint text, and labels the user
 * keeps in a file. HintChoices reads the first, and TValueLabels::Choices takes such a list and
 * merges its own labels into it.
 */
#include "guitest.h"

#include "glintorsendtrsform/valuechoices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace glintor;
using namespace glintor::testing;
using ::testing::ElementsAre;

// Names match in any letter case but must match whole, so "sides" gives nothing for "side". Both
// ',' and '|' part the values, and ':' leads to a label.
TEST(ValueChoices, HintsListValuesUnderTheFieldsName)
{
    const struct {
        const char *hints;
        const char *field;
        std::vector<TValueChoice> choices;
    } cases[] = {
        {"request=1;side=1,-1", "side", {{"1", ""}, {"-1", ""}}},
        {"side=1:buy|-1:sell;request=1", "side", {{"1", "buy"}, {"-1", "sell"}}},
        {"SIDE=1", "side", {{"1", ""}}},
        {"request=1", "request", {{"1", ""}}},
        {"request=1;side=", "side", {}},
        {"side=,:x,2", "side", {{"2", ""}}}, // pieces without a value are left out
        {"sides=1,2", "side", {}},
        {"side=1,2", "", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HintChoices(c.hints, c.field), c.choices) << c.hints << " / " << c.field;
}

TEST(ValueChoices, UserLabelsNameHintValuesAddTheirOwnAndSurviveTheFile)
{
    WorkFolder folder;
    TValueLabels labels;
    labels.Set("AddOrder", "side", "1", "buy");
    labels.Set("AddOrder", "client", "client7", "our\tdesk"); // a tab would split the file's line
    labels.Set("AddOrder", "client", "client3", "desk");
    labels.Set("DelOrder", "client", "client9", "elsewhere");
    labels.Set("AddOrder", "client", "client3", ""); // unlabelled again
    labels.Save(TValueLabels::kFileName);

    TValueLabels loaded;
    loaded.Load(TValueLabels::kFileName);
    // The user's label fills in for "1", while "-1" keeps its empty one. A value the hints don't
    // have is added, client3 is gone because an empty label removes it, and client9 belongs to
    // another table.
    EXPECT_THAT(loaded.Choices("AddOrder", "side", {{"1", ""}, {"-1", ""}}),
                ElementsAre(TValueChoice{"1", "buy"}, TValueChoice{"-1", ""}));
    EXPECT_THAT(loaded.Choices("AddOrder", "client", {}), ElementsAre(TValueChoice{"client7", "our desk"}));
    EXPECT_TRUE(loaded.Choices("AddOrder", "qty", {}).empty());

    TValueLabels missing;
    missing.Load("no_such_file.txt");
    EXPECT_TRUE(missing.Choices("DelOrder", "client", {}).empty());
}
