/*
 * Exercises ReferenceHost, an in-memory host whose Record() hands out a HostRecord of pointers
 * into the host's own counts, settings and vertex table, together with a copySelected function.
 * Each copy appends the vertices marked 1 in index order and moves their marks to the copies. It
 * then appends, in face-list order, each face whose vertices were all copied in that same call,
 * renumbered to the copies. The function acts on the active host, and the vertex table may move
 * during a copy, so the record is read through its pointers afterwards.
 */
#include <gtest/gtest.h>

#include "host/reference_host.h"

static std::vector<int> Marks(const ReferenceHost& h) {
    std::vector<int> marks;
    for (int32_t i = 0; i < h.vertexCount; ++i)
        marks.push_back(h.Vertex(i).mark);
    return marks;
}

// Vertices 1 and 3 are marked 1 and land at 4 and 5. Vertex 2, marked 2, is neither copied nor
// changed.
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
    // The vertices slot points at the host's table address, so after a move it shows the new table
    // while before still holds the old one.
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
        // The copy function taken from the first host's record goes to the second host once that
        // host is activated.
        second.Activate();
        copy(1);
        EXPECT_EQ(second.vertexCount, 2);
        EXPECT_EQ(first.vertexCount, 1);
    }
    copy(1); // the active host was destroyed: nothing to copy into
    // The call does not fall back to the first host.
    EXPECT_EQ(first.vertexCount, 1);
}

TEST(ReferenceHost, CopiedFacesFollowTheOrderOfTheFaceList) {
    ReferenceHost host;
    for (int i = 0; i < 4; ++i)
        host.AddVertex(i, 0, 0, 1);
    host.AddFace({3, 2});
    host.AddFace({0, 1, 2});
    host.AddFace({2, 0});
    host.Record()->copySelected(1);
    ASSERT_EQ(host.faces.size(), 6u);
    EXPECT_EQ(host.faces[3], (std::vector<int32_t>{7, 6}));
    EXPECT_EQ(host.faces[4], (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(host.faces[5], (std::vector<int32_t>{6, 4}));
}

TEST(ReferenceHost, FaceAddedBeforeItsVerticesIsCopiedOnceTheyExist) {
    ReferenceHost host;
    host.AddVertex(0, 0, 0, 1);
    host.AddFace({1});  // vertex 1 is made by the first copy
    host.AddFace({-1}); // never a vertex
    host.AddFace({});   // no vertex at all
    HostRecord* record = host.Record();
    record->copySelected(1); // copies vertex 0 to 1
    // Vertex 1 was made by this copy, not copied by it, so face {1} waits for the next copy. Faces
    // {-1} and {} never qualify.
    EXPECT_EQ(host.faces.size(), 3u);
    record->copySelected(1); // copies vertex 1 to 2, and face {1} with it
    ASSERT_EQ(host.faces.size(), 4u);
    EXPECT_EQ(host.faces[3], (std::vector<int32_t>{2}));
}

TEST(ReferenceHost, FacesAppendedOrReplacedDirectlyAreSeenByTheNextCopy) {
    ReferenceHost host;
    for (int i = 0; i < 3; ++i)
        host.AddVertex(i, 0, 0, 1);
    host.AddFace({0, 1});
    host.faces.push_back({1, 2});
    HostRecord* record = host.Record();
    record->copySelected(1); // 3, 4, 5
    ASSERT_EQ(host.faces.size(), 4u);
    EXPECT_EQ(host.faces[3], (std::vector<int32_t>{4, 5}));

    host.faces.clear();
    // The face list is read afresh on each copy, so the replacement is seen. Vertices 3, 4 and 5
    // hold the marks and go to 6, 7 and 8, turning {4, 3} into {7, 6}.
    host.faces.push_back({4, 3});
    record->copySelected(1); // 6, 7, 8
    ASSERT_EQ(host.faces.size(), 2u);
    EXPECT_EQ(host.faces[1], (std::vector<int32_t>{7, 6}));
}

TEST(ReferenceHost, FaceIsCopiedOnlyWhenAllItsVerticesAreCopiedInThatSameCopy) {
    ReferenceHost host;
    for (int i = 0; i < 3; ++i)
        host.AddVertex(i, 0, 0, i == 0 ? 1 : 0);
    host.AddFace({0, 1});
    HostRecord* record = host.Record();
    host.SetMark(1, 1);
    record->copySelected(1); // 0 and 1 to 3 and 4, with the face
    ASSERT_EQ(host.faces.size(), 2u);
    host.SetMark(3, 0);
    host.SetMark(4, 0);
    host.SetMark(0, 1);
    host.SetMark(2, 1);
    // Vertex 1 is not marked, so face {0, 1} stays behind. Face {3, 4}, whose marks were cleared,
    // stays behind too.
    record->copySelected(1); // 0 and 2 only: face {0, 1} stays behind
    EXPECT_EQ(host.faces.size(), 2u);
}

TEST(ReferenceHost, LargeTableKeepsItsVerticesThroughGrowthAndMoves) {
    ReferenceHost host;
    const int32_t count = 70000; // more than 2 MiB of vertices
    for (int32_t i = 0; i < count; ++i)
        host.AddVertex(i, -i, i % 7, i % 1000 == 0);
    HostRecord* record = host.Record();
    record->copySelected(1);
    host.moveTableOnCopy = true;
    record->copySelected(1);
    // Each copy adds those 70 vertices, and the second copy copies the first one's copies. So
    // count + 71 is the copy of the copy of vertex 1000, and count + 139 is that of vertex 69000,
    // still marked.
    ASSERT_EQ(host.vertexCount, count + 140);
    EXPECT_EQ(host.Vertex(count - 1).y, -(count - 1));
    EXPECT_EQ(host.Vertex(count + 71).x, 1000);
    EXPECT_EQ(host.Vertex(count + 139).x, 69000);
    EXPECT_EQ(host.Vertex(count + 139).mark, 1);
}
