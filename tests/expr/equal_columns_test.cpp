// EqualColumns: which conditions the byte shortcut takes on, and that it says
// "holds" only where Where::Eval finds the condition true — over NULLs, blank
// and invalid images, HIGH-VALUES, columns of another scale, and an earlier
// column that changed after the scan started.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "expr/equal_columns.h"
#include "where_fixture.h"

using where_test::Row;

namespace {

TEST(EqualColumnsTest, TakesOnlyEqualitiesWithEarlierColumnsOfOneDefinition)
{
    struct Case {
        const char* text;
        bool uCurrent; // decided for U's records (else T's)
        bool applies;
    };
    const Case cases[] = {
        {"K = NOTE", true, true},
        {"NOTE = K", true, true},
        {"K = NOTE AND NOTE = K", true, true},
        {"K = NOTE", false, false},   // U is read after T
        {"K = QTY", true, false},     // another definition (signed, longer)
        {"KS = NOTE", true, false},   // same bytes, another scale
        {"NAME = CODE", true, false}, // both of T
        {"K = NOTE OR K = 5", true, false},
        {"K = NOTE AND QTY > 1", true, false},
        {"K > NOTE", true, false},
        {"K = NOTE + 0", true, false},
        {"K = 7", true, false},
        {"K IS NULL", true, false},
    };
    for (const Case& c : cases) {
        Row row;
        auto where = row.NewWhere();
        ASSERT_EQ(row.Parse(*where, c.text), 0) << c.text;
        EqualColumns equal;
        EXPECT_EQ(equal.Build(*where, c.uCurrent ? row.u : row.t, row), c.applies) << c.text;
        equal.Arm();
        EXPECT_FALSE(!c.applies && equal.Holds()) << c.text << ": answers without applying";
    }
}

TEST(EqualColumnsTest, HoldsOnlyWhereTheConditionIsTrue)
{
    // Every pair of images of the earlier column (of T) and the later one (of
    // U); null is NULL. Blanks are the NULL image of an alphanumeric column.
    struct Case {
        const char* text;
        const char* earlier;
        const char* later;
        std::vector<std::string> images;
    };
    const std::string none = "<null>";
    const Case cases[] = {
        {"K = NOTE", "NOTE", "K", {"007", "008", "   ", "0 7", "ABC", "\xFF\xFF\xFF", "}}}", none}},
        {"UCODE = CODE", "CODE", "UCODE",
            {"ABC   ", "ABD   ", "      ", std::string("\0BC   ", 6), "\xFF\xFF\xFF\xFF\xFF\xFF",
                none}},
    };
    for (const Case& c : cases) {
        for (const std::string& earlier : c.images) {
            for (const std::string& later : c.images) {
                Row row;
                auto where = row.NewWhere();
                ASSERT_EQ(row.Parse(*where, c.text), 0);
                EqualColumns equal;
                ASSERT_TRUE(equal.Build(*where, row.u, row)) << c.text;
                auto put = [&](const char* name, const std::string& image) {
                    StmtAttr* column = row.Column(name);
                    if (image == none) {
                        column->setNullBuffer();
                        return;
                    }
                    std::memcpy(column->data, image.data(), image.size());
                    column->nullFlag = 0;
                };
                put(c.earlier, earlier);
                equal.Arm();
                put(c.later, later);
                std::int32_t result = -1;
                ASSERT_EQ(where->Eval(row.u, result), 0);
                const std::string label = std::string(c.text) + ": " + earlier + " / " + later;
                if (equal.Holds()) {
                    EXPECT_EQ(result, 1) << label;
                }
                // Equal images of a value are taken on: the shortcut does its work.
                if (earlier != none && earlier == later && result == 1) {
                    EXPECT_TRUE(equal.Holds()) << label;
                }
            }
        }
    }
}

TEST(EqualColumnsTest, AnEarlierColumnChangedSinceTheStartDecidesNothing)
{
    Row row;
    auto where = row.NewWhere();
    ASSERT_EQ(row.Parse(*where, "K = NOTE"), 0);
    EqualColumns equal;
    ASSERT_TRUE(equal.Build(*where, row.u, row));
    row.Set("NOTE", "7");
    row.Set("K", "7");
    equal.Arm();
    EXPECT_TRUE(equal.Holds());
    row.Set("NOTE", "8");
    row.Set("K", "8");
    EXPECT_FALSE(equal.Holds()); // armed for 7: Eval must decide
    row.Set("NOTE", "7");
    row.Column("K")->setNullBuffer();
    EXPECT_FALSE(equal.Holds());
}

} // namespace
