#include "framework/filesystem/paths/uniquefilename.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

std::string uniqueNameUtf8(const String& text)
{
    String copy(text);
    copy.toMultiByte(kCP_Utf8);
    return copy.text8();
}

// Names that exist (base and extension joined with '.'), a length limit for whole
// names, and every name asked about, in order.
class NameSet : public IUniqueFilenameClient
{
public:
    NameSet(std::set<std::string> names, size_t limit = 1000) : names(std::move(names)), limit(limit) {}

    bool exists(const String& base, const String& extension) override
    {
        probes.push_back(join(base, extension));
        return names.contains(probes.back());
    }
    bool fits(const String& base, const String& extension) override
    {
        return join(base, extension).size() < limit;
    }

    std::set<std::string> names;
    size_t limit;
    std::vector<std::string> probes;

private:
    static std::string join(const String& base, const String& extension)
    {
        std::string name = uniqueNameUtf8(base);
        if (!extension.isEmpty()) name += "." + uniqueNameUtf8(extension);
        return name;
    }
};

TEST(UniqueFilenameAlgorithm, FindsTheFirstFreeNumberAfterTheRun)
{
    struct Case
    {
        std::set<std::string> existing;
        const char* base;
        const char* extension;
        const char* expected;
        std::vector<std::string> probes;
    };
    const std::set<std::string> three{"a.wav", "a-01.wav", "a-02.wav"};
    const std::set<std::string> six{"a", "a-01", "a-02", "a-03", "a-04", "a-05"};
    const Case cases[] = {
        {three, "a", "wav", "a-03", {"a.wav", "a-01.wav", "a-02.wav", "a-04.wav", "a-03.wav"}},
        {three, "a-02", "wav", "a-03", {"a-02.wav", "a-01.wav", "a-02.wav", "a-04.wav", "a-03.wav"}},
        {{}, "a", "wav", "a", {"a.wav"}},
        {six, "a", "", "a-06", {"a", "a-01", "a-02", "a-04", "a-08", "a-06", "a-05"}},
        // Digits without a '-' before them, or a name of digits only, are part of the name.
        {{"take3", "12"}, "take3", "", "take3-01", {"take3", "take3-01"}},
        {{"take3", "12"}, "12", "", "12-01", {"12", "12-01"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.base);
        NameSet client(c.existing);
        UniqueFilenameAlgorithm rule(true);
        String result;
        EXPECT_TRUE(rule.makeUniqueName(client, String(c.base), String(c.extension), result));
        EXPECT_EQ(uniqueNameUtf8(result), c.expected);
        EXPECT_EQ(client.probes, c.probes);
    }
}

TEST(UniqueFilenameAlgorithm, KeepsTheSuffixWhenNotToldToRemoveIt)
{
    NameSet client({"a-02", "a-02-01"});
    UniqueFilenameAlgorithm rule(false);
    String result;
    EXPECT_TRUE(rule.makeUniqueName(client, String("a-02"), String(""), result));
    EXPECT_EQ(uniqueNameUtf8(result), "a-02-02");
}

TEST(UniqueFilenameAlgorithm, ANameThatDoesNotFitGivesAQuestionMark)
{
    // a to a-99 exist and names must stay under 5 characters: a-128 does not fit.
    std::set<std::string> run{"a"};
    for (int i = 1; i < 100; ++i)
        run.insert(i < 10 ? "a-0" + std::to_string(i) : "a-" + std::to_string(i));
    const std::pair<size_t, std::set<std::string>> cases[] = {
        {4, {"a"}}, // the first numbered name, a-01, is already too long
        {5, run},   // too long while doubling
        {1, {}},    // not even the base fits
    };
    for (const auto& [limit, existing] : cases)
    {
        NameSet client(existing, limit);
        UniqueFilenameAlgorithm rule;
        String result(u"unchanged");
        EXPECT_FALSE(rule.makeUniqueName(client, String("a"), String(""), result)) << limit;
        EXPECT_EQ(uniqueNameUtf8(result), "?");
    }
}

TEST(UniqueFilenameAlgorithm, GivesUpWhenEveryDoublingIsTaken)
{
    // Every numbered name exists: the doubling runs out of 32 bits.
    class Full : public NameSet
    {
    public:
        Full() : NameSet({}) {}
        bool exists(const String&, const String&) override { return ++asked, true; }
        int asked = 0;
    } client;
    UniqueFilenameAlgorithm rule;
    String result;
    EXPECT_FALSE(rule.makeUniqueName(client, String("a"), String(""), result));
    EXPECT_EQ(uniqueNameUtf8(result), "?");
    EXPECT_EQ(client.asked, 33); // the base, 1, then the 31 doublings from 2 to 2^31
}

TEST(IncrementFilenameAlgorithm, CountsOnFromTheBasesOwnNumber)
{
    const struct
    {
        std::set<std::string> existing;
        const char* base;
        const char* expected;
    } cases[] = {
        {{}, "take-7", "take-08"},
        {{}, "take", "take-01"}, // even though "take" itself is free
        {{"take-01.wav", "take-02.wav"}, "take", "take-03"},
        {{}, "take-0", "take-01"},
        {{}, "take-99", "take-100"},
    };
    for (const auto& c : cases)
    {
        NameSet client(c.existing);
        IncrementFilenameAlgorithm rule;
        String result;
        EXPECT_TRUE(rule.makeUniqueName(client, String(c.base), String("wav"), result)) << c.base;
        EXPECT_EQ(uniqueNameUtf8(result), c.expected);
    }
    NameSet tooLong({}, 5);
    String result;
    EXPECT_FALSE(IncrementFilenameAlgorithm().makeUniqueName(tooLong, String("take"), String(""), result));
    EXPECT_EQ(uniqueNameUtf8(result), "?");
}

} // namespace
} // namespace Quelmarsh
