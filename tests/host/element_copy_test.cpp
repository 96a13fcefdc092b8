/*
 * Checks CopyOfElement, which takes an element's corner vertex indices and a rank table with one
 * entry per vertex, -1 for a vertex that is not copied. It judges the element whole when every
 * corner is copied, none when no corner is, and cut otherwise. A corner outside the table counts
 * as not copied, and signed and unsigned corner arrays follow the same rule.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/element_copy.h"

// Vertices 0, 2 and 3 of five are copied.
static const std::vector<int32_t> kRank = {0, -1, 1, 2, -1};

struct ElementCase {
    const char* name;
    std::vector<int32_t> corners;
    ElementCopy expected;
};

TEST(ElementCopy, AnElementIsCopiedOnlyWhenEveryCornerIs) {
    const ElementCase cases[] = {
        {"every corner copied", {0, 2, 3}, ElementCopy::kWhole},
        {"a point of a copied vertex", {3}, ElementCopy::kWhole},
        {"no corner copied", {1, 4}, ElementCopy::kNone},
        {"one corner left out", {0, 1, 2}, ElementCopy::kCut},
        {"no corners at all", {}, ElementCopy::kNone},
        {"a corner below the table", {0, -1}, ElementCopy::kCut},
        {"a corner beyond the table", {2, 5}, ElementCopy::kCut},
        {"only corners outside the table", {-7, 9}, ElementCopy::kNone},
    };
    for (const ElementCase& c : cases)
        EXPECT_EQ(CopyOfElement(c.corners.data(), c.corners.size(), kRank.data(), 5), c.expected)
            << c.name;
}

TEST(ElementCopy, UnsignedCornersFollowTheSameRule) {
    // 0xFFFFFFFF lies beyond the five-entry table, so next to the copied vertex 0 it makes the
    // element cut.
    const std::vector<uint32_t> whole = {3, 0}, beyond = {0, 0xFFFFFFFFu};
    EXPECT_EQ(CopyOfElement(whole.data(), whole.size(), kRank.data(), 5), ElementCopy::kWhole);
    EXPECT_EQ(CopyOfElement(beyond.data(), beyond.size(), kRank.data(), 5), ElementCopy::kCut);
}
