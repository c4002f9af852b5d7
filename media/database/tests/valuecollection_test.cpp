/*
 * Runs ValueCollection against rows the tests store themselves and checks which distinct values of
 * an attribute come back. A database test adds and commits rows, builds a CollectRequest for one
 * attribute and filter strategy, points it at a result and calls collectValues, which is expected
 * to answer 0 when values were collected and 1 when the request is refused or cancelled. Values
 * arrive in one of two forms: CmVariant items in a CmBTreeSet, or a RawCollectResult when the
 * request is set to raw. Merging two raw results is checked last, without a database.
 */
#include "base/stringobject.h"
#include "cm/cmbtreeset.h"
#include "cm/cmvariant.h"
#include "media/database/lookuppathset.h"
#include "media/database/tests/mediareads_testsupport.h"
#include "media/database/valuecollection.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

const std::string kArchive = "qyxsound://0123456789ABCDEF0123456789ABCDEF";

class ValueCollectionTest : public MediaReadsFixture
{
protected:
    // Makes the archive path count as covered, so that a request can mix it with folder paths.
    ValueCollectionTest() { source.covered.push_back(kArchive); }

    // Leaves the result pointer, and the raw and deep settings, for the caller to fill in. The
    // attribute text is also kept in attributeTexts, so it lives as long as the fixture and not
    // just until this method returns.
    CollectRequest request(const char* attribute, FilterStrategy strategy, bool rootSearch,
                           ITList<IPath>* paths = nullptr)
    {
        auto text = owned(new StringObject);
        text->setText8(attribute);
        attributeTexts.push_back(text);
        CollectRequest made;
        made.receiver = receiver.get();
        made.attribute = text.get();
        made.pathList = paths;
        made.rootSearch = rootSearch;
        made.setFilterStrategy(strategy);
        return made;
    }

    // The texts of a typed result, in set order.
    static std::vector<std::string> textsOf(const CmBTreeSet& set)
    {
        std::vector<std::string> texts;
        for (int32 i = 0; i < set.getCount(); ++i)
        {
            String text;
            // The cast is unchecked, so the set must hold nothing but CmVariant items.
            static_cast<CmVariant*>(set.at(i))->getString(text);
            texts.push_back(Sqlite::utf8Copy(text).text8());
        }
        return texts;
    }

    IPtr<RecordingReceiver> receiver = owned(new RecordingReceiver);
    std::vector<IPtr<StringObject>> attributeTexts; // the requests' attributes
    ValueCollection collection{source};
};

// Both 1.5 and 1.9 become 1, and -1.5 becomes -1, where rounding down would give -2. The fourth
// row has no rating and adds no value. Only the container that fits the reported type is filled.
TEST_F(ValueCollectionTest, RawRealsAreCutTowardZeroAndEachValueComesOnce)
{
    addRow("A/1.wav", {{"MediaRating", "1.5"}});
    addRow("A/2.wav", {{"MediaRating", "1.9"}});
    addRow("A/3.wav", {{"MediaRating", "-1.5"}});
    addRow("A/4.wav");
    commitRows();
    RawCollectResult result;
    CollectRequest made = request("MediaRating", kUrlsGlob, true);
    made.setRaw(true);
    made.result = &result;
    EXPECT_EQ(collection.collectValues(made), 0);
    EXPECT_EQ(result.type, kAttributeReal);
    ASSERT_TRUE(result.reals);
    EXPECT_EQ(*result.reals, (std::set<double>{-1.0, 1.0}));
    EXPECT_FALSE(result.texts);
    EXPECT_FALSE(result.integers);
}

TEST_F(ValueCollectionTest, TypedValuesBelowFoldersOnly)
{
    // Values are written as SQL literals: a text brings its own single quotes, a number has none,
    // and '' is an empty text.
    addRow("Drums/kick.wav", {{"Category", "'Kick'"}, {"Tempo", "120"}});
    addRow("Drums/Deeper/kick2.wav", {{"Category", "'Deep'"}, {"Tempo", "90"}});
    addRow("Drums/snare.wav", {{"Category", "'Snäre'"}, {"Tempo", "120"}});
    addRow("Drums/empty.wav", {{"Category", "''"}});
    addRow("Bass/sub.wav", {{"Category", "'Bass'"}, {"Tempo", "60"}});
    commitRows();
    auto drums = pathList({"/Volumes/Lib/Drums"});

    CmBTreeSet texts;
    texts.setOwnership(CmContainer::kOwned);
    // Without setDeep only files directly in Drums count, so "Deep" stays out. The empty text of
    // empty.wav is not reported as a value either.
    CollectRequest made = request("Category", kUrlsGlob, false, drums);
    made.result = &texts;
    EXPECT_EQ(collection.collectValues(made), 0);
    EXPECT_EQ(textsOf(texts), (std::vector<std::string>{"Kick", "Snäre"}));

    CmBTreeSet tempos;
    tempos.setOwnership(CmContainer::kOwned);
    // The fresh request replaces the old one whole, so its result has to be set again. Going deep
    // adds the 90 from Drums/Deeper to the 120 that two files share; the 60 in Bass lies outside
    // the path.
    made = request("Tempo", kUrls, false, drums);
    made.setDeep(true);
    made.result = &tempos;
    EXPECT_EQ(collection.collectValues(made), 0);
    ASSERT_EQ(tempos.getCount(), 2);
    EXPECT_EQ(static_cast<CmVariant*>(tempos.at(0))->getInt(), 90);
    EXPECT_EQ(static_cast<CmVariant*>(tempos.at(1))->getInt(), 120);
}

TEST_F(ValueCollectionTest, NothingIsCollectedWithoutColumnCoveredPathOrConnection)
{
    addRow("Drums/kick.wav", {{"Category", "'Kick'"}});
    commitRows();
    auto elsewhere = pathList({"/Volumes/Other/Drums"});
    auto drums = pathList({"/Volumes/Lib/Drums"});
    RawCollectResult result;
    struct Case
    {
        // Names the case in failure messages and also picks out the cancelled one in the loop, so
        // the text and the comparisons there must stay the same.
        const char* what;
        CollectRequest made;
    };
    const Case cases[] = {
        {"no column", request("NoSuchAttribute", kUrls, true)},
        {"no covered path", request("Category", kUrls, false, elsewhere)},
        {"cancelled", request("Category", kUrls, false, drums)},
        {"ids without archive paths or root search", request("Category", kMediaId, false, drums)},
    };
    // Taken by copy because the loop still changes the request, while the table is const.
    for (Case c : cases)
    {
        receiver->canceled = std::string(c.what) == "cancelled";
        c.made.receiver = receiver.get();
        c.made.setRaw(true);
        c.made.result = &result;
        EXPECT_EQ(collection.collectValues(c.made), 1) << c.what;
        // A cancelled request also answers 1, but is expected to have set the type by then; the
        // other cases must leave it at kAttributeNone.
        EXPECT_EQ(result.type == kAttributeNone, std::string(c.what) != "cancelled") << c.what;
        // The result is shared by all cases, so the type left by the cancelled one must not reach
        // the next.
        MediaIO::resetCollectedValues(result);
    }
    receiver->canceled = false;
    // The same request as in the cancelled case, now with the receiver willing, so the source is
    // the only reason left to refuse. The collection already exists here and must notice the
    // change when it is called.
    source.available = false;
    CollectRequest made = request("Category", kUrls, false, drums);
    made.setRaw(true);
    made.result = &result;
    EXPECT_EQ(collection.collectValues(made), 1);
    EXPECT_TRUE(MediaIO::isCollectedValuesEmpty(result));
}

// Two clients have filter rows; a collection over an archive path and a folder asks
// only the rows of its own client, in the table of its own strategy.
TEST_F(ValueCollectionTest, FilterRowsOfAnotherClientStayOut)
{
    volumes.add("/Volumes/Other", 2);
    const int64 mine = addRow("Drums/kick.wav", {{"Category", "'Mine'"}});
    EXPECT_TRUE(exec(
        "INSERT INTO media (url, depth, volume_id, Category) VALUES ('file://2/x.wav', 1, 2, 'Theirs')"));
    const int64 theirs = connection->lastInsertRowId();
    commitRows();
    auto paths = pathList({"/Volumes/Lib/Drums", kArchive + "/Kit"});
    // Built from the same paths and the same coverage test as the requests below, so that allKey
    // gives the client number under which their filter rows are looked for.
    const LookupPathSet covered(paths, [this](FPath* path) { return source.coversPath(path); });
    // A kMediaId request without archive paths or root search is refused, as the test above
    // expects, so the checks below depend on this.
    ASSERT_TRUE(covered.hasArchivePaths());
    const std::string key = std::to_string(covered.allKey());
    // Each strategy has its own table: kMediaId is tried against filter_media_id and kVolumeId
    // against filter_volume_id. Client 99 stands for the other client; if its rows were used too,
    // "Theirs" would turn up in the results.
    ASSERT_TRUE(exec("INSERT INTO filter_media_id (client, media_id) VALUES (" + key + ", " +
                     std::to_string(mine) + "), (99, " + std::to_string(theirs) + ")"));
    ASSERT_TRUE(exec("INSERT INTO filter_volume_id (client, volume_id) VALUES (" + key + ", 1), (99, 2)"));

    RawCollectResult raw;
    CollectRequest made = request("Category", kMediaId, false, paths);
    made.setRaw(true);
    made.result = &raw;
    EXPECT_EQ(collection.collectValues(made), 0);
    ASSERT_TRUE(raw.texts);
    EXPECT_EQ(*raw.texts, std::set<std::string>{"Mine"});

    CmBTreeSet typed;
    typed.setOwnership(CmContainer::kOwned);
    made = request("Category", kVolumeId, false, paths);
    made.result = &typed;
    EXPECT_EQ(collection.collectValues(made), 0);
    EXPECT_EQ(textsOf(typed), std::vector<std::string>{"Mine"});

    // A root search adds the values of every local file to the client's own.
    CmBTreeSet rooted;
    rooted.setOwnership(CmContainer::kOwned);
    made = request("Category", kVolumeId, true, paths);
    made.result = &rooted;
    EXPECT_EQ(collection.collectValues(made), 0);
    EXPECT_EQ(textsOf(rooted), (std::vector<std::string>{"Mine", "Theirs"}));
}

// The sets {1, 5} and {5, 7} merge to {1, 5, 7}. The text "x" in the second result is dropped,
// because the merged type is the integer type of the first.
TEST(RawValues, MergeKeepsTheFirstTypeAndEachValueOnce)
{
    RawCollectResult first, second;
    first.type = kAttributeInteger;
    first.integers = std::make_unique<std::set<int64>>(std::set<int64>{1, 5});
    second.type = kAttributeInteger;
    second.integers = std::make_unique<std::set<int64>>(std::set<int64>{5, 7});
    second.texts = std::make_unique<std::set<std::string>>(std::set<std::string>{"x"});
    RawCollectResult merged = mergeRawValues(first, second);
    EXPECT_EQ(merged.type, kAttributeInteger);
    ASSERT_TRUE(merged.integers);
    EXPECT_EQ(*merged.integers, (std::set<int64>{1, 5, 7}));
    EXPECT_FALSE(merged.texts);
    // Merging empties both of its arguments, so a caller must not expect to read them afterwards.
    EXPECT_TRUE(MediaIO::isCollectedValuesEmpty(first));
    EXPECT_EQ(first.type, kAttributeNone);
    EXPECT_TRUE(MediaIO::isCollectedValuesEmpty(second));
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
