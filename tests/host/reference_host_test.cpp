#include <gtest/gtest.h>

#include "host/reference_host.h"

static std::vector<int> Marks(const ReferenceHost& h) {
    std::vector<int> marks;
    for (int32_t i = 0; i < h.vertexCount; ++i)
        marks.push_back(h.Vertex(i).mark);
    return marks;
}

TEST(ReferenceHost, CopyAppendsMarkedVerticesInIndexOrderAndMovesTheMarks) {
    ReferenceHost host;
    host.AddVertex(1, 1, 1, 0);
    host.AddVertex(2, 2, 2, 1);
    host.AddVertex(3, 3, 3, 2);
    host.AddVertex(4, 4, 4, 1);
    HostRecord* record = host.Record();
    ASSERT_EQ(*record->selectedCount, 2);

    record->copySelected(1);

    ASSERT_EQ(*record->vertexCount, 6);
    EXPECT_EQ(Marks(host), (std::vector<int>{0, 0, 2, 0, 1, 1}));
    EXPECT_EQ((*record->vertices)[4].x, 2);
    EXPECT_EQ((*record->vertices)[5].x, 4);
    EXPECT_EQ(*record->selectedCount, 2);
}

TEST(ReferenceHost, CopiesOnlyFacesWhoseVerticesWereAllCopied) {
    ReferenceHost host;
    for (int i = 0; i < 4; ++i)
        host.AddVertex(i, 0, 0, i < 3);
    host.AddFace({0, 1, 2});
    host.AddFace({1, 2, 3});
    host.Record()->copySelected(1);
    ASSERT_EQ(host.faces.size(), 3u);
    EXPECT_EQ(host.faces[2], (std::vector<int32_t>{4, 5, 6}));
}

TEST(ReferenceHost, MovesItsTableOnEveryCopyWhenAsked) {
    ReferenceHost host;
    host.moveTableOnCopy = true;
    host.AddVertex(9, 9, 9, 1);
    HostRecord* record = host.Record();
    HostVertex* before = *record->vertices;
    record->copySelected(1);
    EXPECT_NE(*record->vertices, before);
    EXPECT_EQ((*record->vertices)[1].x, 9);
}

TEST(ReferenceHost, RecordSlotsPointAtTheHostsValues) {
    ReferenceHost host;
    host.unitScale = 3.7;
    host.refX = 1;
    host.refY = 2;
    host.refZ = 3;
    HostRecord* record = host.Record();
    EXPECT_EQ(*record->unitScale, 3.7);
    EXPECT_EQ(*record->refX + *record->refY * 10 + *record->refZ * 100, 321);
    EXPECT_EQ(record->vertices, &host.tableAddress);
}

TEST(ReferenceHost, CopyWorksOnTheActiveHostOnlyAndIsANoOpOnceItIsGone) {
    ReferenceHost first;
    first.AddVertex(1, 0, 0, 1);
    HostRecord* firstRecord = first.Record();
    CopySelectedFunction copy = firstRecord->copySelected;
    {
        ReferenceHost second;
        second.AddVertex(2, 0, 0, 1);
        second.Activate();
        copy(1);
        EXPECT_EQ(second.vertexCount, 2);
        EXPECT_EQ(first.vertexCount, 1);
    }
    copy(1); // the active host was destroyed: nothing to copy into
    EXPECT_EQ(first.vertexCount, 1);
}
