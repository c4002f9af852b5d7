/*
 * Runs StartupInformation against settings pools that the tests build for themselves, except the
 * last test, which uses the process-wide instance. Plug-ins move through three lists: those read
 * from the pool are known, new ones handed to addPlugin are added and found, and classes reported
 * by onLoadedClass are found but not added. StoredPool supplies an earlier run's list, and
 * describe turns a list into one string so that order and content are checked together.
 */
#include "media/content/archives/startupinformation.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/classrecordfields.h"
#include "framework/services/fdefaultpool.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fmodule.h"
#include "framework/services/ipluginfactory.h"
#include "media/content/archives/qyxplugininfo.h"
#include "media/content/archives/tests/packs_testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using Info = StartupInformation;
using Testing::text8;

// Joins the entries as "vendor/name;" in list order, so an empty list gives "". The cast is
// unchecked: pass only lists whose entries are QyxPluginInfo.
std::string describe(const CmLinkedList& list)
{
    std::string text;
    for (int32 i = 0; i < list.getCount(); ++i)
    {
        const auto* plugin = static_cast<const QyxPluginInfo*>(list.at(i));
        text += text8(plugin->getVendor()) + "/" + text8(plugin->getName()) + ";";
    }
    return text;
}

// A settings pool of its own, holding the list "Acme/Synth" from an earlier run.
struct StoredPool
{
    StoredPool()
    {
        auto* list = new CmLinkedList;
        list->setOwnership(CmContainer::kOwned);
        list->add(new QyxPluginInfo(String("Acme"), String("Synth")));
        pool.getDefaults(Info::kGroup, Info::kGroupVersion, true)->setObject(Info::kPluginsKey, list);
    }
    // Relies on the constructor having stored the group, since the result of group() is used
    // without a null check.
    CmObject* storedList() { return group()->getList(Info::kPluginsKey); }
    FDefaults* group() { return pool.getDefaults(Info::kGroup, Info::kGroupVersion, false); }

    FDefaultPool pool;
};

TEST(StartupInformation, SavesNothingBeforeTheListWasRead)
{
    StoredPool stored;
    // The pointer is compared, not the contents, so swapping in an equal list would also count as
    // a change.
    CmObject* before = stored.storedList();
    Info info(&stored.pool);
    info.save();
    EXPECT_EQ(before, stored.storedList());
    // The pool does hold a list, so the flag tells what this object has read, not what the pool
    // contains.
    EXPECT_TRUE(info.isNothingStored());
}

TEST(StartupInformation, AddsOnlyUnknownPluginsAndStoresThemAfterTheKnownOnes)
{
    StoredPool stored;
    Info info(&stored.pool);
    // No restore call comes first: addPlugin itself has to read the stored list before it can tell
    // that this plug-in is known.
    info.addPlugin("Acme", "Synth");
    EXPECT_FALSE(info.isNothingStored());
    EXPECT_EQ("Acme/Synth;", describe(info.getKnownPlugins()));
    EXPECT_EQ("", describe(info.getAddedPlugins()));
    EXPECT_EQ("", describe(info.getFoundPlugins()));

    info.addPlugin("Acme", "Drums");
    // A null vendor or name must leave the lists as they were, so only "Acme/Drums" shows below.
    info.addPlugin(nullptr, "Bass");
    info.addPlugin("Acme", nullptr);
    EXPECT_EQ("Acme/Drums;", describe(info.getAddedPlugins()));
    EXPECT_EQ("Acme/Drums;", describe(info.getFoundPlugins()));
    EXPECT_EQ("Acme/Synth;", describe(info.getKnownPlugins()));

    info.save();
    auto* saved = static_cast<CmLinkedList*>(
        stored.pool.getListInGroup(Info::kGroup, Info::kGroupVersion, Info::kPluginsKey, "CmLinkedList"));
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ("Acme/Synth;Acme/Drums;", describe(*saved));
    EXPECT_EQ(Info::kGroupVersion, stored.group()->getVersion());

    // The next run knows both.
    Info next(&stored.pool);
    EXPECT_EQ("Acme/Synth;Acme/Drums;", describe(next.getKnownPlugins()));
}

TEST(StartupInformation, AFirstRunFindsNothingStored)
{
    FDefaultPool pool;
    Info info(&pool);
    info.restore();
    EXPECT_TRUE(info.isNothingStored());
    EXPECT_EQ(0, info.getKnownPlugins().getCount());

    // An object of another class under the key is no list.
    FDefaultPool other;
    other.getDefaults(Info::kGroup, Info::kGroupVersion, true)
        ->setObject(Info::kPluginsKey, new QyxPluginInfo(String("A"), String("B")));
    Info wrong(&other);
    wrong.restore();
    EXPECT_TRUE(wrong.isNothingStored());
    EXPECT_EQ(0, wrong.getKnownPlugins().getCount());
}

ClassInfoUnicode classRecord(const char8* category, const char16* name, const char16* vendor)
{
    // Starts zeroed, so the loops below copy at most 31 category and 63 name or vendor characters
    // and write no terminator.
    ClassInfoUnicode record{};
    for (int i = 0; category[i] && i < 31; ++i)
        record.category[i] = category[i];
    for (int i = 0; name[i] && i < 63; ++i)
        record.name[i] = name[i];
    for (int i = 0; vendor[i] && i < 63; ++i)
        record.vendor[i] = vendor[i];
    return record;
}

FNPath bundlePath(const std::string& text)
{
    FNPath* made = FNPath::newFromUtf8(text);
    FNPath copy(*made);
    made->release();
    copy.setKind(kPathPackage);
    return copy;
}

TEST(StartupInformation, RecordsAudioModulesWhoseModuleLoads)
{
    FDefaultPool pool;
    Info info(&pool);
    FModule loadable(bundlePath(QM_TEST_PLUGIN_BUNDLE));
    FModule missing(bundlePath("/nonexistent/None.bundle"));
    // What the registry records of the factory before it tells the hooks.
    FactoryInfo factory{};
    ClassRecordFields::copyInto(factory.vendor, "Maker");
    loadable.setFactoryInfo(factory);

    info.onLoadedClass(&loadable, classRecord("Audio Module Class", u"Strings", u"Acme"), nullptr);
    info.onLoadedClass(&loadable, classRecord("Audio Module Class", u"Keys", u""), nullptr);
    // Differs from the accepted category only by its ending, so the comparison must cover the
    // whole text, not a prefix.
    info.onLoadedClass(&loadable, classRecord("Audio Module Classes", u"Other", u"Acme"), nullptr);
    info.onLoadedClass(&loadable, classRecord("Effect Class", u"Delay", u"Acme"), nullptr);
    info.onLoadedClass(&missing, classRecord("Audio Module Class", u"Ghost", u"Acme"), nullptr);
    info.onCachedClass(&loadable, classRecord("Audio Module Class", u"Cached", u"Acme"), nullptr);

    // Only the first two calls count. The others fall out by category, by a module that does not
    // load, or because the class came through onCachedClass.
    ASSERT_EQ(2, info.getFoundPlugins().getCount());
    EXPECT_EQ("Acme/Strings;", describe(info.getFoundPlugins()).substr(0, 13));
    // Without a vendor of its own a class takes its factory's.
    const auto* keys = static_cast<const QyxPluginInfo*>(info.getFoundPlugins().at(1));
    EXPECT_EQ("Keys", text8(keys->getName()));
    EXPECT_EQ("Maker", text8(keys->getVendor()));
    EXPECT_EQ(0, info.getAddedPlugins().getCount());
}

TEST(StartupInformation, LivesBetweenItsProcedures)
{
    // The instance is process-wide, so a test that left one behind would make this one stop here.
    ASSERT_EQ(nullptr, Info::instance());
    EXPECT_TRUE(Info::startUp());
    ASSERT_NE(nullptr, Info::instance());
    EXPECT_TRUE(Info::instance()->isNothingStored());
    Info::saveHook();
    EXPECT_TRUE(Info::shutDown());
    EXPECT_EQ(nullptr, Info::instance());
    // The hook has to cope with there being no instance any more.
    Info::saveHook();
}

} // namespace
} // namespace Quelmarsh::QmMedia
