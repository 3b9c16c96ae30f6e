/*
 * HandleTableTest.cpp --
 *
 *	Handle strings and the tables that map them back to live objects.
 */

#include "toolbox/scripting/HandleTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HandleTableTest, ParsesOnlyTheExactForm)
{
    struct Case {
        const char *text;
        // An empty optional means the text is no handle at all, which keeps it apart from the
        // well-formed handle whose number is 0.
        std::optional<uint32_t> id;
    } cases[] = {
        {"Kind_p_0x0000002A", 0x2A},
        {"Kind_p_0x0000002a", 0x2A}, /* either case */
        {"Kind_p_0x2a", 0x2A},       /* fewer digits */
        {"Kind_p_0xFFFFFFFF", 0xFFFFFFFF},
        {"Kind_p_0x123456789", 0x12345678}, /* nine digits: the ninth is trailing text */
        {"Kind_p_0x0000002Azz", 0x2A},      /* trailing text ignored */
        {"Kind_p_0x00000000", 0},
        {"Kind_p_0x", std::nullopt},
        {"Kind_p_0xg", std::nullopt},
        {"Kind_p_0x-1", std::nullopt},
        {"Kind_p_0x 1", std::nullopt},
        {"kind_p_0x00000001", std::nullopt}, /* lower-case prefix */
        {"Kind_P_0x00000001", std::nullopt},
        {" Kind_p_0x00000001", std::nullopt},
        {"Other_p_0x00000001", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Handle_Parse("Kind", c.text), c.id);
    }
    // Formatting writes eight upper-case digits, a narrower form than parsing accepts.
    EXPECT_EQ(Handle_Format("Kind", 0x2A), "Kind_p_0x0000002A");
}

TEST(HandleTableTest, FindsOnlyLiveObjects)
{
    HandleTable<int> table("Kind");
    std::string first = table.Add(std::make_unique<int>(1));
    // Numbers start at 1 and rise by one, which leaves 0 free for the handle that NoHandle
    // returns.
    std::string second = table.Add(std::make_unique<int>(2));
    EXPECT_EQ(first, "Kind_p_0x00000001");
    EXPECT_EQ(second, "Kind_p_0x00000002");
    EXPECT_EQ(table.NoHandle(), "Kind_p_0x00000000");
    ASSERT_NE(table.Find(first), nullptr);
    EXPECT_EQ(*table.Find(first), 1);
    // Both strings parse correctly, so the null comes from the lookup: 0 names no object and 3 has
    // not been given out yet.
    EXPECT_EQ(table.Find("Kind_p_0x00000000"), nullptr);
    EXPECT_EQ(table.Find("Kind_p_0x00000003"), nullptr);
    EXPECT_EQ(*table.Find(second), 2);

    // Remove takes the object's address, not its handle. The second object stays in the table, so
    // the next number is 3.
    EXPECT_TRUE(table.Remove(table.Find(first)));
    EXPECT_EQ(table.Find(first), nullptr);
    EXPECT_FALSE(table.Remove(nullptr));
    /* A closed number is not handed out again at once. */
    EXPECT_EQ(table.Add(std::make_unique<int>(3)), "Kind_p_0x00000003");
}

/* Removing every other one of many objects, in an order unlike that of
 * their identifiers: each removed one is gone under its handle and cannot
 * be removed twice, each other one is still found under its own. */
TEST(HandleTableTest, RemovingSomeKeepsTheOthersUnderTheirHandles)
{
    std::vector<int> objects(1000);
    HandleTable<int, int *> table("Kind");
    std::vector<std::string> handles;
    for (size_t i = 0; i < objects.size(); i++) {
        objects[i] = static_cast<int>(i);
        handles.push_back(table.Add(&objects[i]));
    }
    for (size_t i = objects.size(); i-- > 0;) {
        if (i % 2 == 1) {
            EXPECT_TRUE(table.Remove(&objects[i])) << i;
        }
    }
    for (size_t i = 0; i < objects.size(); i++) {
        SCOPED_TRACE(i);
        if (i % 2 == 1) {
            EXPECT_EQ(table.Find(handles[i]), nullptr);
            EXPECT_FALSE(table.Remove(&objects[i]));
        } else {
            EXPECT_EQ(table.Find(handles[i]), &objects[i]);
        }
    }
    /* A removed object may come back, under a new identifier. */
    std::string again = table.Add(&objects[1]);
    EXPECT_NE(again, handles[1]);
    EXPECT_EQ(table.Find(again), &objects[1]);
    EXPECT_TRUE(table.Remove(&objects[1]));
}

TEST(HandleTableTest, NonOwningTableLeavesObjectsAlone)
{
    int object = 7;
    // The second template argument makes the table store plain pointers instead of owning ones.
    HandleTable<int, int *> table("Kind");
    std::string handle = table.Add(&object);
    EXPECT_EQ(table.Find(handle), &object);
    // The object lives on the stack, so removal must only forget the pointer; deleting it would be
    // undefined behaviour.
    EXPECT_TRUE(table.Remove(&object));
    EXPECT_EQ(object, 7);
}

} // namespace
