/*
 * Tests a hash dictionary from strings to pointers: the bucket a key falls into, the rule that a
 * key is held once, and a walk that removes entries as it goes. The hash decides the bucket, and
 * the buckets decide the order of the walk, so a change to the hash also changes the expected
 * order.
 */
#include "base/thashdictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Dictionary = THashDictionary<String, int*>;

// Expects a key in UTF-16 form, as the cast does not convert. An empty key is answered without
// touching its buffer.
std::u16string keyText(const String& key)
{
    return key.isEmpty() ? std::u16string() : std::u16string(static_cast<const char16*>(key.rawBuffer()));
}

TEST(HashDictionary, KeysHashUnitByUnitModuloTheBuckets)
{
    // "AB": ((0 * 64 + 65) % 10 * 64 + 66) % 10 = (5 * 64 + 66) % 10 = 6.
    EXPECT_EQ(THashKey<String>::hash(String(u"AB"), 10), 6u);
    EXPECT_EQ(THashKey<String>::hash(String("AB"), 10), 6u) << "8-bit keys hash as their UTF-16 form";
    // No units are hashed, so the start value 0 is the result.
    EXPECT_EQ(THashKey<String>::hash(String(), 10), 0u);
}

TEST(HashDictionary, HoldsEachExactKeyOnce)
{
    int one = 1;
    int two = 2;
    Dictionary dictionary(10);
    EXPECT_TRUE(dictionary.add(String(u"0A1B"), &one));
    EXPECT_FALSE(dictionary.add(String(u"0A1B"), &two)) << "a key present already is not added again";
    EXPECT_TRUE(dictionary.add(String(u"0a1b"), &two)) << "keys compare with case";
    EXPECT_EQ(dictionary.count(), 2);

    // Still the first value: the refused add did not replace it.
    EXPECT_EQ(dictionary.valueOf(String(u"0A1B")), &one);
    EXPECT_EQ(dictionary.valueOf(String(u"0a1b")), &two);
    EXPECT_TRUE(dictionary.contains(String("0A1B"))) << "an 8-bit key finds its UTF-16 twin";
    EXPECT_EQ(dictionary.lookup(String(u"missing")).value, nullptr);
    // A prefix of a stored key is no match.
    EXPECT_FALSE(dictionary.contains(String(u"0A1")));

    EXPECT_TRUE(dictionary.remove(String(u"0A1B")));
    EXPECT_FALSE(dictionary.remove(String(u"0A1B")));
    EXPECT_FALSE(dictionary.contains(String(u"0A1B")));
    EXPECT_EQ(dictionary.valueOf(String(u"0a1b")), &two);
}

TEST(HashDictionary, WalksBucketByBucketAndSurvivesRemovingWhatItAnswered)
{
    int value = 0;
    Dictionary dictionary(10);
    // Buckets: "B" 66 % 10 = 6, "A" 5, "K" 75 % 10 = 5 (after "A"), "<" 60 % 10 = 0.
    for (const char16* key : {u"B", u"A", u"K", u"<"})
        dictionary.add(String(key), &value);

    std::vector<std::u16string> order;
    std::unique_ptr<Dictionary::Iterator> walk(dictionary.newIterator());
    while (!walk->done())
    {
        // Copied out, so the key stays readable after its entry is removed.
        const Dictionary::Association association = walk->next();
        order.push_back(keyText(association.key));
        // The hard case is "A": it goes while "K" still follows in bucket 5, and the walk must
        // reach "K" without relying on the removed entry.
        dictionary.remove(association.key);
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"<", u"A", u"K", u"B"}));
    EXPECT_TRUE(dictionary.isEmpty());
}

} // namespace
} // namespace Quelmarsh
