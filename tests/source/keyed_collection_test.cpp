/*
 * Tests a key-to-value collection whose keys match without regard to ASCII case, and the
 * `foldCase` helper it relies on. The tests check that `contains`, `lookup`, `value` and `find`
 * agree on hits and misses. They also check that iteration follows insertion order through
 * `assign`, `remove` and re-adding a key, and that lookups still work after most entries are
 * removed. `keysOf` captures the iteration order as stored spellings.
 */
#include "source/keyed_collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::source {
namespace {

// Returns the keys as stored, in iteration order, so a single comparison checks both the order and
// the spelling that was kept.
std::vector<std::string> keysOf(const KeyedCollection<int>& collection) {
    std::vector<std::string> keys;
    for (const auto& entry : collection) {
        keys.push_back(entry.key);
    }
    return keys;
}

TEST(KeyedCollection, KeysMatchWithoutRegardToAsciiCase) {
    KeyedCollection<int> collection;
    EXPECT_TRUE(collection.add("Cash", 1));
    // `add` folds the key before looking for a duplicate, refuses the second spelling and leaves
    // the size at 1.
    EXPECT_FALSE(collection.add("CASH", 2)); // the same key: refused, first value kept
    EXPECT_EQ(collection.size(), 1u);

    struct Case {
        const char* key;
        bool present;
    };

    // The misses show that matching only folds case: a leading space, a prefix or an empty key
    // never matches.
    static const Case kCases[] = {
        {"Cash", true},   {"cash", true}, {"cASH", true},
        {" Cash", false}, {"Cas", false}, {"", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(collection.contains(c.key), c.present);
        // Starts at -1, which differs from the stored 1, so a miss that wrote to `out` would show
        // up.
        int out = -1;
        EXPECT_EQ(collection.lookup(c.key, out), c.present);
        EXPECT_EQ(out, c.present ? 1 : -1); // left alone when missing
        EXPECT_EQ(collection.value(c.key).has_value(), c.present);
        EXPECT_EQ(collection.find(c.key) != nullptr, c.present);
    }

    // Only ASCII letters fold: accented letters are distinct keys.
    EXPECT_TRUE(collection.add("\xC3\xA9", 3));
    EXPECT_FALSE(collection.contains("\xC3\x89"));
    // Only ASCII letters are lowered; the multibyte bytes pass through unchanged.
    EXPECT_EQ(foldCase("AbC-\xC3\x89z"), "abc-\xC3\x89z");
}

TEST(KeyedCollection, MissingKeyOfAnEmptyCollectionIsNotAnError) {
    const KeyedCollection<std::string> empty;
    std::string out = "unchanged";
    EXPECT_FALSE(empty.lookup("any", out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(empty.find("any"), nullptr);
    EXPECT_FALSE(empty.value("any").has_value());
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.begin() == empty.end());
}

TEST(KeyedCollection, KeepsInsertionOrderThroughAssignAndRemove) {
    KeyedCollection<int> collection;
    // "A" is added in upper case, so the later `assign("a", ...)` hits it by folding.
    for (const char* key : {"b", "A", "c", "d"}) {
        collection.add(key, 0);
    }
    collection.assign("a", 7); // replaces in place, keeps the first spelling
    collection.assign("e", 8); // new key: goes last
    EXPECT_EQ(keysOf(collection), (std::vector<std::string>{"b", "A", "c", "d", "e"}));
    EXPECT_EQ(*collection.find("A"), 7);

    // `remove` folds its key, so "C" removes "c"; the second call finds nothing and returns false.
    EXPECT_TRUE(collection.remove("C"));
    EXPECT_FALSE(collection.remove("c"));
    EXPECT_EQ(keysOf(collection), (std::vector<std::string>{"b", "A", "d", "e"}));
    EXPECT_TRUE(collection.add("c", 9)); // a removed key may come back, at the end
    EXPECT_EQ(keysOf(collection), (std::vector<std::string>{"b", "A", "d", "e", "c"}));
    EXPECT_EQ(collection.size(), 5u);

    collection.clear();
    EXPECT_TRUE(collection.empty());
    EXPECT_FALSE(collection.contains("b"));
}

// Removing most entries compacts the storage; order and lookups must survive it.
TEST(KeyedCollection, LookupsSurviveManyRemovals) {
    KeyedCollection<int> collection;
    // Stored as "K0" to "K199" with the index as value, while the removals below use "k". This
    // exercises folding through compaction. Only indices where i % 10 == 3 survive, giving 20
    // entries: 3, 13, up to 193. So position i holds 10*i+3, for example position 2 holds 23.
    for (int i = 0; i < 200; ++i) {
        collection.add("K" + std::to_string(i), i);
    }
    for (int i = 0; i < 200; ++i) {
        if (i % 10 != 3) {
            ASSERT_TRUE(collection.remove("k" + std::to_string(i)));
        }
    }
    EXPECT_EQ(collection.size(), 20u);
    std::vector<int> values;
    for (const auto& entry : collection) {
        values.push_back(entry.value);
        // Each surviving key must still resolve to its own value after compaction.
        EXPECT_EQ(*collection.find(entry.key), entry.value);
    }
    ASSERT_EQ(values.size(), 20u);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], static_cast<int>(i) * 10 + 3);
    }
    EXPECT_FALSE(collection.contains("K4"));
}

} // namespace
} // namespace vantrel::source
