/*
 * Tests the core string types. InlineString keeps up to N bytes inline and moves to a heap block
 * above that. StringList packs its items into one string, each behind a three-byte big-endian
 * length and followed by a zero. PointerList owns MimePart objects. Most checks trace exact
 * capacities, byte layouts and error codes, including what stays unchanged after a refused or
 * failed allocation; AllocationLimit forces such failures by capping how many allocations succeed.
 */
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "payment_core/pointer_list.h"
#include "payment_core/string_list.h"
#include "payment_core/tests/core_test.h"

using namespace payment_core;

namespace {
// Builds the content from the stored length, so embedded zero bytes are compared too.
std::string content(const InlineString99& s) { return std::string(s.data(), static_cast<std::size_t>(s.length())); }

template <int N>
void expectTerminated(const InlineString<N>& s) {
    // The byte just past the content must be zero after every change, inline or on the heap.
    EXPECT_EQ(s.data()[s.length()], '\0');
}
}  // namespace

CORE_TEST(InlineString, MovesBetweenInlineAndHeap) {
    struct Step {
        std::size_t length;
        bool inlineAfter;
        int capacityAfter;
    };
    // Growth goes to len + len/2; a block never shrinks while the content stays above N.
    const Step steps[] = {
        {0, true, 99}, {99, true, 99}, {100, false, 150}, {150, false, 150}, {151, false, 226},
        {120, false, 226}, {99, true, 99}, {5, true, 99}, {1000, false, 1500},
    };
    InlineString99 s;
    for (const Step& step : steps) {
        const std::string value(step.length, 'x');
        ASSERT_EQ(s.assign(step.length, value.data()), 0);
        EXPECT_EQ(s.isInline(), step.inlineAfter) << step.length;
        EXPECT_EQ(s.capacity(), step.capacityAfter) << step.length;
        EXPECT_EQ(content(s), value);
        expectTerminated(s);
    }
}

CORE_TEST(InlineString, InstancesKeepTheirOwnInlineLimit) {
    InlineString20 s20;
    ASSERT_EQ(s20.assign(20, "abcdefghijklmnopqrst"), 0);
    EXPECT_TRUE(s20.isInline());
    // The 21st byte passes the limit of 20: capacity becomes 21 + 10 = 31.
    ASSERT_EQ(s20.appendChar('u'), 0);
    EXPECT_FALSE(s20.isInline());
    EXPECT_EQ(s20.capacity(), 31);
    InlineString30 s30;
    ASSERT_EQ(s30.assign(31, std::string(31, 'a').data()), 0);
    // 31 bytes passes the limit of 30: capacity becomes 31 + 15 = 46.
    EXPECT_EQ(s30.capacity(), 46);
    InlineString50 s50;
    ASSERT_EQ(s50.assign(50, std::string(50, 'a').data()), 0);
    // Exactly N bytes still fits inline.
    EXPECT_TRUE(s50.isInline());
    EXPECT_EQ(s50.capacity(), 50);
}

CORE_TEST(InlineString, NullSourceResizesAndKeepsBytes) {
    InlineString99 s;
    ASSERT_EQ(s.assignCString("hello"), 0);
    // A null source only resizes: growing to 200 moves to the heap and keeps the first five bytes,
    // and shrinking to 3 returns inline with "hel".
    ASSERT_EQ(s.assign(200, nullptr), 0);
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(std::memcmp(s.data(), "hello", 5), 0);
    ASSERT_EQ(s.assign(3, nullptr), 0);
    EXPECT_TRUE(s.isInline());
    EXPECT_EQ(content(s), "hel");
}

CORE_TEST(InlineString, ReserveMakesRoomOnceAndKeepsTheContent) {
    InlineString99 s;
    ASSERT_EQ(s.assignCString("head"), 0);
    // 50 bytes fit within the inline limit, so this reserve changes nothing.
    ASSERT_EQ(s.reserve(50), 0);
    EXPECT_TRUE(s.isInline());
    ASSERT_EQ(s.reserve(1000), 0);
    EXPECT_FALSE(s.isInline());
    // Reserve allocates exactly the size asked for, with no half-again growth.
    EXPECT_EQ(s.capacity(), 1000);
    EXPECT_EQ(content(s), "head");
    expectTerminated(s);
    const char* block = s.data();
    const std::string tail(996, 't');
    ASSERT_EQ(s.append(tail.data(), tail.size()), 0);
    // "head" plus 996 bytes is exactly 1000, so the append fits and the block does not move.
    EXPECT_EQ(s.data(), block);
    ASSERT_EQ(s.reserve(2000), 0);
    EXPECT_EQ(content(s), "head" + tail);
    expectTerminated(s);
    // A request past kMaxLength fails with kOutOfMemory and leaves the content as it was.
    EXPECT_EQ(s.reserve(InlineString99::kMaxLength + 1), kOutOfMemory);
    EXPECT_EQ(content(s), "head" + tail);
}

CORE_TEST(InlineString, AppendsIncludingFromItsOwnContent) {
    InlineString99 s;
    // A null source or a zero length appends nothing and reports success.
    EXPECT_EQ(s.append(nullptr, 5), 0);
    EXPECT_EQ(s.append("x", 0), 0);
    EXPECT_TRUE(s.empty());
    ASSERT_EQ(s.assignCString("abcdefghij"), 0);
    // Doubling from its own buffer crosses the inline limit and moves the block each time.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(s.append(s.data(), static_cast<std::size_t>(s.length())), 0);
    // Six doublings: 10, 20, 40, 80, 160, 320, 640; the step from 80 to 160 leaves the inline
    // buffer.
    ASSERT_EQ(s.length(), 640);
    for (int i = 0; i < 640; ++i) ASSERT_EQ(s.data()[i], "abcdefghij"[i % 10]);
    // Overlapping source: bytes 10 to 309 of the old content, where byte 10 is 'a' again.
    ASSERT_EQ(s.assign(300, s.data() + 10), 0);
    EXPECT_EQ(s.data()[0], 'a');
    // Bytes 1 to 20 of the old content, now 20 bytes, so the string returns inline.
    ASSERT_EQ(s.assign(20, s.data() + 1), 0);
    EXPECT_EQ(content(s), "bcdefghijabcdefghija");
    expectTerminated(s);
}

CORE_TEST(InlineString, FormattedAppends) {
    InlineString99 s;
    s.appendInt(-42);
    s.appendChar(' ');
    s.appendHex0x(0xABCu);
    // A null C string appends nothing.
    s.appendCString(nullptr);
    s.appendCString(" z");
    EXPECT_EQ(content(s), "-42 0xabc z");
    s.reset();
    s.appendInt(INT_MIN);
    s.appendHex0x(0xFFFFFFFFu);
    // INT_MIN prints in full, and the hex form is lower case with a 0x prefix and no padding.
    EXPECT_EQ(content(s), "-21474836480xffffffff");
#if PAYMENT_CORE_CHECKOUT
    s.reset();
    s.appendUnsigned(4294967295u);
    EXPECT_EQ(content(s), "4294967295");
#endif
    InlineString20 q;
    q.appendQuoted("v");
    q.appendQuoted(nullptr);
    // A null argument to appendQuoted adds nothing, not even quotes.
    EXPECT_TRUE(q.equals("\"v\"", 3));
}

CORE_TEST(InlineString, RemovePrefixTrimAndRemoveLast) {
    InlineString99 s;
    const std::string longText = std::string(150, 'a') + "tail";
    s.assign(longText.size(), longText.data());
    // Removing 150 of 154 bytes leaves "tail" and returns inline.
    ASSERT_EQ(s.removePrefix(150), 0);
    EXPECT_TRUE(s.isInline());
    EXPECT_EQ(content(s), "tail");
    s.removePrefix(0);
    EXPECT_EQ(content(s), "tail");
    // A prefix longer than the content empties the string.
    s.removePrefix(100);
    EXPECT_TRUE(s.empty());
    // removeLast on an empty string still returns 0.
    EXPECT_EQ(s.removeLast(), 0);
    s.assignCString("--a-b--");
    // trim removes the given character from both ends only, keeping the inner '-'.
    s.trim('-');
    EXPECT_EQ(content(s), "a-b");
    s.removeLast();
    EXPECT_EQ(content(s), "a-");
    s.assignCString("----");
    // A string made only of the trim character becomes empty.
    s.trim('-');
    EXPECT_TRUE(s.empty());
}

CORE_TEST(InlineString, Searches) {
    InlineString99 s;
    s.assignCString("abcabc");
    struct Case {
        const char* what;
        int got;
        int expected;
    };
    // indexOf and find search forward from the given index; lastIndexOf searches backward from its
    // index, so "bc" from 3 finds the match at 1, not the one at 4. Empty text is found at 0 in
    // both directions.
    const Case cases[] = {
        {"indexOf c", s.indexOf('c'), 2},
        {"indexOf c from 3", s.indexOf('c', 3), 5},
        {"indexOf from end", s.indexOf('a', 6), -1},
        {"indexOf absent", s.indexOf('z'), -1},
        {"find bc", s.find("bc"), 1},
        {"find bc from 2", s.find("bc", 2), 4},
        {"find empty", s.find(""), 0},
        {"find past the end", s.find("a", 7), -1},
        {"find longer than rest", s.find("bcx", 4), -1},
        {"lastIndexOf a", s.lastIndexOf('a', 100), 3},
        {"lastIndexOf a at 2", s.lastIndexOf('a', 2), 0},
        {"lastIndexOf text", s.lastIndexOf("bc", 100), 4},
        {"lastIndexOf text at 3", s.lastIndexOf("bc", 3), 1},
        {"lastIndexOf empty text", s.lastIndexOf("", 3), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_TRUE(s.startsWith("abc"));
    EXPECT_FALSE(s.startsWith("abcabcd"));
    InlineString99 empty;
    EXPECT_EQ(empty.indexOf('a'), -1);
    EXPECT_EQ(empty.lastIndexOf('a', 5), -1);
}

CORE_TEST(InlineString, EqualsWithAndWithoutLength) {
    InlineString99 s;
    s.assign(5, "ab\0cd");
    // With length -1 the test expects "ab" to match content that stops at its first zero byte;
    // with an explicit length, the lengths must match as well as the bytes.
    EXPECT_TRUE(s.equals("ab", -1));
    EXPECT_TRUE(s.equals("ab\0cd", 5));
    EXPECT_FALSE(s.equals("ab", 2));
    EXPECT_FALSE(s.equals("ab\0ce", 5));
}

CORE_TEST(InlineString, MoveTransfersContent) {
    InlineString99 a;
    a.assign(150, std::string(150, 'h').data());
    InlineString99 b(std::move(a));
    EXPECT_EQ(b.length(), 150);
    // The moved-from string is left empty and back in its inline buffer.
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(a.isInline());
    InlineString99 c;
    c.assignCString("short");
    b = std::move(c);
    EXPECT_TRUE(b.equals("short"));
}

CORE_TEST(InlineString, FailedGrowthKeepsTheOldContent) {
    InlineString99 s;
    s.assignCString("keep");
    // Both a length past kMaxLength and a length that overflows when appended fail with 200.
    EXPECT_EQ(s.assign(InlineString99::kMaxLength + 1, nullptr), 200);
    EXPECT_EQ(s.append("x", static_cast<std::size_t>(-1)), 200);
    {
        // No allocation may succeed in this scope, so every growth fails.
        AllocationLimit none(0);
        EXPECT_EQ(s.assign(500, std::string(500, 'y').data()), 200);
        EXPECT_EQ(s.append(std::string(200, 'y').data(), 200), 200);
    }
    // After each failed growth the old content and the inline state remain.
    EXPECT_TRUE(s.equals("keep", 4));
    EXPECT_TRUE(s.isInline());
    s.assign(200, std::string(200, 'z').data());
    {
        AllocationLimit none(0);
        // A failed resize with a null source keeps the length and the terminator of the heap
        // content.
        EXPECT_EQ(s.assign(400, nullptr), 200);
    }
    EXPECT_EQ(s.length(), 200);
    expectTerminated(s);
}

namespace {
std::vector<unsigned char> bytesOf(const StringList& list) {
    // Returns the raw packed bytes of the list, headers included.
    const auto* d = reinterpret_cast<const unsigned char*>(list.storage().data());
    return std::vector<unsigned char>(d, d + list.storage().length());
}
}  // namespace

CORE_TEST(StringList, PacksItemsWithLengthHeaders) {
    StringList list;
    list.add("ab");
    list.add(nullptr);
    list.add("x\0y", 3);
    // "ab" takes 3 + 2 + 1 = 6 bytes, the null item 4, and "x\0y" 3 + 3 + 1 = 7: 17 in all.
    const std::vector<unsigned char> expected = {0, 0, 2, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 3, 'x', 0, 'y', 0};
    EXPECT_EQ(bytesOf(list), expected);
    EXPECT_EQ(list.count(), 3);
    EXPECT_STREQ(list.get(0), "ab");
    EXPECT_EQ(list.itemLength(2), 3);
    // An index out of range, past the end or negative, reads as an empty string of length 0.
    EXPECT_STREQ(list.get(3), "");
    EXPECT_EQ(list.itemLength(3), 0);
    EXPECT_STREQ(list.get(-1), "");
}

CORE_TEST(StringList, LongItemsUseThreeHeaderBytes) {
    StringList list;
    const std::string big(70000, 'q');
    list.add(big.data(), big.size());
    list.add("end");
    const auto bytes = bytesOf(list);
    // 70000 = 0x011170, stored big-endian in the three header bytes.
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x11);
    EXPECT_EQ(bytes[2], 0x70);
    EXPECT_EQ(list.itemLength(0), 70000);
    EXPECT_STREQ(list.get(1), "end");
}

CORE_TEST(StringList, SetKeepsLaterItems) {
    struct Case {
        const char* replacement;
    };
    const Case cases[] = {{"a much longer middle value that moves the list to the heap, well past ninety-nine bytes"},
                          {""},
                          {"mid"},
                          {"m"}};
    for (const Case& c : cases) {
        StringList list;
        list.add("first");
        list.add("middle");
        list.add("last");
        ASSERT_EQ(list.set(1, c.replacement), 0);
        EXPECT_STREQ(list.get(0), "first");
        EXPECT_STREQ(list.get(1), c.replacement);
        EXPECT_STREQ(list.get(2), "last");
        // Each item takes its length plus 4: "first" 5 + 4, the replacement its length + 4, and
        // "last" 4 + 4, so replacements that are longer, empty or shorter all leave the later
        // items in place.
        EXPECT_EQ(list.storage().length(), 5 + 4 + static_cast<int>(std::strlen(c.replacement)) + 4 + 4 + 4);
    }
}

// Reads resume from the item found last: changes and a reset must leave every read right.
CORE_TEST(StringList, ReadsAfterChangesFindTheirItems) {
    StringList list;
    for (const char* item : {"a", "bb", "ccc", "dddd"}) list.add(item);
    // Reading item 3 first leaves the read position there; the set below moves the items after it.
    EXPECT_STREQ(list.get(3), "dddd");
    const char* longer = "a value long enough to move the items after it";
    ASSERT_EQ(list.set(1, longer), 0);
    EXPECT_STREQ(list.get(2), "ccc");
    EXPECT_STREQ(list.get(3), "dddd");
    // Shrinking drops items after the one the read position may point at; the item added next must
    // still be found at index 2.
    ASSERT_EQ(list.resize(2), 0);
    list.add("e");
    EXPECT_STREQ(list.get(2), "e");
    EXPECT_STREQ(list.get(1), longer);
    // After a reset the read position must start again from the first item.
    list.reset();
    for (const char* item : {"xxxxxx", "y", "z"}) list.add(item);
    EXPECT_STREQ(list.get(2), "z");
    EXPECT_EQ(list.indexOf("z"), 2);
}

CORE_TEST(StringList, IndexErrorsAndResize) {
    StringList list;
    // On an empty list, removeLast fails with 433 and set of any index with 432.
    EXPECT_EQ(list.removeLast(), 433);
    EXPECT_EQ(list.set(0, "x"), 432);
    list.add("a");
    EXPECT_EQ(list.set(1, "x"), 432);
    ASSERT_EQ(list.resize(3), 0);
    EXPECT_EQ(list.count(), 3);
    // Growing adds empty items of 4 bytes each: 5 + 4 + 4.
    EXPECT_EQ(list.storage().length(), 5 + 4 + 4);
    EXPECT_STREQ(list.get(2), "");
    list.set(2, "c");
    // Shrinking to one item cuts the storage back to that item's 5 bytes.
    ASSERT_EQ(list.resize(1), 0);
    EXPECT_EQ(list.storage().length(), 5);
    EXPECT_EQ(list.removeLast(), 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.storage().length(), 0);
}

CORE_TEST(StringList, IndexOfComparesWholeItems) {
    StringList list;
    list.add("Host");
    list.add("Cookie");
    list.add("Host");
    EXPECT_EQ(list.indexOf("Host"), 0);
    EXPECT_EQ(list.indexOf("Host", 1), 2);
    // A prefix of an item or a different letter case does not match; a start index past the end
    // returns -1.
    EXPECT_EQ(list.indexOf("Hos"), -1);
    EXPECT_EQ(list.indexOf("host"), -1);
    EXPECT_EQ(list.indexOf("Host", 5), -1);
}

CORE_TEST(StringList, ItemsFromTheListItself) {
    StringList list;
    const std::string longItem(90, 'L');
    list.add(longItem.c_str());
    list.add("tail");
    // Each add may move the storage that the source points into.
    list.add(list.get(0), static_cast<std::size_t>(list.itemLength(0)));
    list.add(list.get(1));
    EXPECT_STREQ(list.get(2), longItem.c_str());
    EXPECT_STREQ(list.get(3), "tail");
    // The source lies inside the item that set replaces or moves, so the value must be taken
    // before the storage changes.
    ASSERT_EQ(list.set(1, list.get(0)), 0);
    ASSERT_EQ(list.set(0, list.get(3)), 0);
    EXPECT_STREQ(list.get(0), "tail");
    EXPECT_STREQ(list.get(1), longItem.c_str());
    EXPECT_STREQ(list.get(2), longItem.c_str());
}

CORE_TEST(StringList, ItemOfTwoToTheTwentyFourBytesIsRefused) {
    StringList list;
    list.add("keep");
    const std::string huge(StringList::kMaxItemLength + 1, 'h');
    // One byte past kMaxItemLength, the largest length three header bytes hold, is refused by both
    // add and set with 200, and the list stays unchanged.
    EXPECT_EQ(list.add(huge.data(), huge.size()), 200);
    EXPECT_EQ(list.set(0, huge.data(), huge.size()), 200);
    EXPECT_EQ(list.count(), 1);
    EXPECT_STREQ(list.get(0), "keep");
    ASSERT_EQ(list.add(huge.data(), StringList::kMaxItemLength), 0);
    EXPECT_EQ(list.itemLength(1), static_cast<int>(StringList::kMaxItemLength));
}

#if PAYMENT_CORE_CHECKOUT
CORE_TEST(StringList, IntegerItems) {
    StringList list;
    list.add("-17abc");
    list.add("x");
    // itemAsInt reads the leading number and ignores the text after it.
    EXPECT_EQ(list.itemAsInt(0), -17);
    ASSERT_EQ(list.setItemInt(1, 2048), 0);
    EXPECT_STREQ(list.get(1), "2048");
}
#endif

CORE_TEST(PointerList, ResizeCreatesAndDestroysParts) {
    PointerList parts;
    ASSERT_EQ(parts.resize(30), 0);
    EXPECT_EQ(parts.count(), 30);
    for (int i = 0; i < 30; ++i) {
        ASSERT_NE(parts.get(i), nullptr);
        // Each new part starts with encoding 0 and no headers.
        EXPECT_EQ(parts.get(i)->encoding, 0);
        EXPECT_TRUE(parts.get(i)->headers.empty());
    }
    // The part at 29 has its own heap data, which the shrink below must free.
    parts.get(29)->data.assign(500, std::string(500, 'd').data());
    MimePart* first = parts.get(0);
    ASSERT_EQ(parts.resize(2), 0);
    // Shrinking keeps the surviving parts at their addresses; an index past the count returns
    // null.
    EXPECT_EQ(parts.get(0), first);
    EXPECT_EQ(parts.get(2), nullptr);
    ASSERT_EQ(parts.resize(0), 0);
    EXPECT_EQ(parts.count(), 0);
    parts.resize(3);
    // clear empties the list like resize(0).
    parts.clear();
    EXPECT_EQ(parts.count(), 0);
}

CORE_TEST(PointerList, FailedPartCreationRollsBack) {
    PointerList parts;
    ASSERT_EQ(parts.resize(2), 0);
    MimePart* kept = parts.get(1);
    {
        // Room for the pointer array and two parts; the third part cannot be made.
        AllocationLimit limit(3);
        EXPECT_EQ(parts.resize(20), 200);
    }
    // The failed resize leaves the count and the old parts as they were, and a later resize still
    // succeeds.
    EXPECT_EQ(parts.count(), 2);
    EXPECT_EQ(parts.get(1), kept);
    EXPECT_EQ(parts.get(2), nullptr);
    ASSERT_EQ(parts.resize(5), 0);
    EXPECT_EQ(parts.count(), 5);
}
