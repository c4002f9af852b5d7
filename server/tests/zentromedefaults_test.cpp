/*
 * Writes preference files, loads them into defaults objects and checks the resulting values, the
 * saved text and the file time. The fixture runs the XML start-up before each test and holds the
 * scoped preferences; writeFile has to come before load, which otherwise returns false. One object
 * can be loaded repeatedly, which the tests use to see which values survive a file that leaves
 * them out and whether readers on other threads notice a reload.
 */
#include "server/zentromedefaults.h"

#include "base/classfactory.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/tests/scopedpreferences.h"
#include "framework/streams/tests/xmltestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/time.h>
#include <thread>
#include <vector>

namespace Quelmarsh::Zentrome
{
namespace
{

std::vector<std::string> textsOf(const std::vector<String>& list)
{
    std::vector<std::string> texts;
    // An empty String becomes "" without text8 being asked for a pointer.
    for (String text : list)
        texts.emplace_back(text.isEmpty() ? "" : text.text8());
    return texts;
}

std::string defaultsText(String text)
{
    return text.isEmpty() ? "" : text.text8();
}

// Opened as binary so that the carriage returns in the file stay as they are. A file that cannot
// be opened gives an empty text.
std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes a fresh object; the test holds its one reference.
struct Defaults
{
    Defaults() : object(new ZentromeDefaults) {}
    // Gives back the reference that new created, which also covers tests that leave early on a
    // failed assertion.
    ~Defaults() { object->release(); }
    ZentromeDefaults* operator->() const { return object; }
    ZentromeDefaults* object;
};

class ZentromeDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override { Quelmarsh::Testing::runXmlStartup(); }

    // Writes a "Defaults" file with the given entries.
    static void writeFile(std::optional<int64> strategy, std::vector<const char16*> clients,
                          std::vector<const char16*> blocked, const char* version = nullptr,
                          std::optional<int64> shutdownStalled = std::nullopt)
    {
        auto* list = new FAttributes;
        // Without a value the attribute is left out altogether, which is a different case from a
        // stored 0.
        if (strategy) list->setInt("FilterStrategy", *strategy);
        // Entries keep the order given, and an empty vector leaves the list out of the file.
        for (const char16* name : clients)
            list->appendToStringList("ClientList", name);
        for (const char16* name : blocked)
            list->appendToStringList("ClientFilterBlockList", name);
        if (version) list->setString("Version", std::string(version));
        if (shutdownStalled) list->setInt("shutdownWhenLastClientStalled", *shutdownStalled);
        // The first name is that of the file, found later as Defaults.xml, and the second that of
        // its root element.
        ASSERT_TRUE(FXmlArchive::saveAttributesFile(u"Defaults", "Defaults", *list, false));
        list->release();
    }

    Quelmarsh::Testing::ScopedPreferences preferences;
};

TEST_F(ZentromeDefaultsTest, WithoutAFileTheDefaultsStay)
{
    Defaults defaults;
    // Without a file load returns false and leaves the values of a new object in place.
    EXPECT_FALSE(defaults->load());
    EXPECT_EQ(defaults->filterStrategy(), ZentromeDefaults::kUrlsGlob);
    EXPECT_EQ(defaultsText(defaults->version()), "");
    EXPECT_TRUE(defaults->shutdownWhenLastClientStalled());
    EXPECT_TRUE(defaults->clientList().empty());
    EXPECT_EQ(defaults->fileTime(), 0);
    EXPECT_EQ(ZentromeDefaults::fileTime(u"Defaults"), 0);
}

TEST_F(ZentromeDefaultsTest, TheFilterStrategyLoadsOnlyFromOneToThree)
{
    struct Case
    {
        // No value means that the file has no FilterStrategy entry.
        std::optional<int64> stored;
        int32 loaded;
    } cases[] = {{7, 0}, {0, 0}, {std::nullopt, 0}, {-1, 0}, {1, 1}, {2, 2}, {3, 3}};
    for (const Case& c : cases)
    {
        writeFile(c.stored, {}, {});
        // A new object for each row, so a strategy loaded by one row cannot pass for the result of
        // the next.
        Defaults defaults;
        ASSERT_TRUE(defaults->load());
        // In the failure text -99 stands for a missing entry.
        EXPECT_EQ(defaults->filterStrategy(), c.loaded) << (c.stored ? *c.stored : -99);
    }
}

TEST_F(ZentromeDefaultsTest, AFileWithoutVersionOrStallSwitchKeepsThoseValues)
{
    writeFile(2, {}, {}, "1.2", 0);
    Defaults defaults;
    ASSERT_TRUE(defaults->load());
    EXPECT_EQ(defaultsText(defaults->version()), "1.2");
    EXPECT_FALSE(defaults->shutdownWhenLastClientStalled());

    // The second file has neither entry and is loaded into the same object. The switch is true in
    // a new object, so false here shows that the earlier value was kept and not reset.
    writeFile(2, {}, {});
    ASSERT_TRUE(defaults->load());
    EXPECT_EQ(defaultsText(defaults->version()), "1.2");
    EXPECT_FALSE(defaults->shutdownWhenLastClientStalled());
}

TEST_F(ZentromeDefaultsTest, ListsAndVersionGoBackToTheFileAsLoaded)
{
    writeFile(1, {u"Beta", u"Alpha"}, {u"Gamma"}, "1.2.0.1", 0);
    Defaults defaults;
    ASSERT_TRUE(defaults->load());
    EXPECT_EQ(textsOf(defaults->clientList()), (std::vector<std::string>{"Beta", "Alpha"}));
    // Alpha is already in the list and must not appear twice; Delta goes to the end.
    defaults->addClient(String("Alpha"));
    defaults->addClient(String("Delta"));
    ASSERT_TRUE(defaults->save());

    // Compares the whole file, so the order of the entries, the indentation by three spaces and
    // the single carriage return after each line are all fixed.
    EXPECT_EQ(contentOf(preferences.prefs("Defaults.xml")),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
              "<Defaults>\r"
              "   <int name=\"FilterStrategy\" value=\"1\"/>\r"
              "   <list name=\"ClientList\" type=\"string\">\r"
              "      <item value=\"Beta\"/>\r"
              "      <item value=\"Alpha\"/>\r"
              "      <item value=\"Delta\"/>\r"
              "   </list>\r"
              "   <list name=\"ClientFilterBlockList\" type=\"string\">\r"
              "      <item value=\"Gamma\"/>\r"
              "   </list>\r"
              "   <string name=\"Version\" value=\"1.2.0.1\"/>\r"
              "   <int name=\"shutdownWhenLastClientStalled\" value=\"0\"/>\r"
              "</Defaults>\r");

    // A second object reads the saved file, so the values cannot come from the memory of the
    // first.
    Defaults back;
    ASSERT_TRUE(back->load());
    EXPECT_EQ(textsOf(back->clientList()), (std::vector<std::string>{"Beta", "Alpha", "Delta"}));
    EXPECT_EQ(textsOf(back->clientFilterBlockList()), std::vector<std::string>{"Gamma"});
    EXPECT_EQ(defaultsText(back->version()), "1.2.0.1");
}

TEST_F(ZentromeDefaultsTest, OnlyBlockedNamesLoseTheClientFilter)
{
    writeFile(3, {}, {u"Blocked Host"});
    Defaults defaults;
    ASSERT_TRUE(defaults->load());
    EXPECT_FALSE(defaults->isClientFilterAllowed(String("Blocked Host")));
    // Names are compared with their case, so the lower-case spelling is not blocked.
    EXPECT_TRUE(defaults->isClientFilterAllowed(String("blocked host")));
    EXPECT_TRUE(defaults->isClientFilterAllowed(String("Other")));
}

TEST_F(ZentromeDefaultsTest, TheFileTimeIsTheModificationSecondAndLoadKeepsIt)
{
    writeFile(3, {}, {});
    const std::string path = preferences.prefs("Defaults.xml");
    // The first entry is the access time, the second the modification time. Its 999999
    // microseconds are cut off, not rounded up to 1700000124.
    const timeval times[2] = {{1700000000, 0}, {1700000123, 999999}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
    EXPECT_EQ(ZentromeDefaults::fileTime(u"Defaults"), 1700000123);
    EXPECT_EQ(ZentromeDefaults::fileTime(u"Missing"), 0);

    Defaults defaults;
    ASSERT_TRUE(defaults->load());
    EXPECT_EQ(defaults->fileTime(), 1700000123);
    // The clone carries the loaded time with it and has a reference of its own to release.
    ZentromeDefaults* copy = defaults->clone();
    EXPECT_EQ(copy->fileTime(), 1700000123);
    copy->release();
}

TEST_F(ZentromeDefaultsTest, TheClassIsMadeByNameAndKnowsItsBases)
{
    FUnknown* made = ClassFactory::instance()->createObject("ZentromeDefaults");
    ASSERT_NE(made, nullptr);
    auto* defaults = castToObject<ZentromeDefaults>(made);
    ASSERT_NE(defaults, nullptr);
    EXPECT_STREQ(defaults->isA(), "ZentromeDefaults");
    // With true, isTypeOf also looks through the base classes, while isA with a name accepts only
    // the class itself.
    EXPECT_TRUE(defaults->isTypeOf("CmObject", true));
    EXPECT_TRUE(defaults->isTypeOf("FObject", true));
    EXPECT_FALSE(defaults->isA("CmObject"));
    EXPECT_EQ(defaults->filterStrategy(), ZentromeDefaults::kUrlsGlob);
    // One release covers both pointers, since they refer to the same object and creation gave a
    // single reference.
    made->release();
}

TEST_F(ZentromeDefaultsTest, ReadersNeverSeeAReloadHalfDone)
{
    writeFile(2, {u"One", u"Two"}, {u"Blocked"});
    Defaults defaults;
    ASSERT_TRUE(defaults->load());

    // Both are atomic because the reader threads share them with the test thread, which makes the
    // final check itself.
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back(
            [&]
            {
                while (!stop)
                {
                    // The file never changes, so any other size would be a list seen while it was
                    // emptied or refilled. The two checks below do the same for the block list and
                    // the strategy.
                    if (defaults->clientList().size() != 2) ++faults;
                    if (defaults->isClientFilterAllowed(String("Blocked"))) ++faults;
                    if (defaults->filterStrategy() != 2) ++faults;
                }
            });
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(defaults->load());
    // Set only after the last reload, so the readers keep asking throughout all 50.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(faults, 0);
}

} // namespace
} // namespace Quelmarsh::Zentrome
