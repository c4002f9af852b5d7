/*
 * Drives a proxy medium through its life: it holds a path and an attribute set of its own until a
 * factory makes the real medium, then answers with that medium's set, and takes a copy back when
 * it detaches. The recording factory and medium note the calls, context, path and destruction that
 * the checks read afterwards. Reference counts are compared as exact numbers, so an added addRef,
 * release or owning variant changes what a test measures. The last tests cover the lookup of a
 * path object in a set, the final release of a medium and the folder medium that fills its set
 * from its path.
 */
#include "media/model/proxymedium.h"

#include "media/model/pattributes.h"
#include "media/model/tests/mediumtestsupport.h"
#include "media/model/variantvalues.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::pathOf;
using Testing::RecordingFactory;
using Testing::RecordingMedium;

void setText(IAttributes& set, const char8* id, const char8* text, uint32 flags = 0)
{
    // The result of set is dropped, so a refused write shows only when a later read finds another
    // value.
    FVariant value(text);
    set.set(id, value, flags);
}

std::string proxiedText(IAttributes& set, const char8* id)
{
    FVariant value;
    if (set.get(id, value) != kResultOk || !value.getString8()) return "<none>";
    return value.getString8();
}

TEST(ProxyMedium, AnswersBothViewsOfOneObjectWithOneCount)
{
    IPtr<ProxyMedium> proxy = owned(ProxyMedium::create());
    IProxyMedium* proxyView = proxy.get();
    void* view = nullptr;
    // Each successful query adds a reference to the one shared count, whichever view is asked: 1
    // after create, then 2, 3 and 4.
    ASSERT_EQ(kResultOk, proxyView->queryInterface(IMedium::iid, &view));
    EXPECT_EQ(static_cast<IMedium*>(proxy.get()), view);
    EXPECT_EQ(2, proxy->referenceCount());
    ASSERT_EQ(kResultOk, static_cast<IMedium*>(view)->queryInterface(IProxyMedium::iid, &view));
    EXPECT_EQ(proxyView, view);
    ASSERT_EQ(kResultOk, proxyView->queryInterface(FUnknown::iid, &view));
    // The cast goes through IMedium to settle which FUnknown base is meant. Asking through the
    // other view has to give this same pointer, or identity comparisons between views would fail.
    EXPECT_EQ(static_cast<FUnknown*>(static_cast<IMedium*>(proxy.get())), view);
    EXPECT_EQ(4, proxy->referenceCount());
    // Pays back the three successful queries, 4 down to 1, leaving the reference that the smart
    // pointer owns.
    for (int i = 0; i < 3; ++i)
        proxyView->release();

    // Starts from a non-null pointer, so the null found below proves that the failed query cleared
    // it.
    view = proxy.get();
    EXPECT_EQ(kNoInterface, proxyView->queryInterface(IAttributes::iid, &view));
    EXPECT_EQ(nullptr, view);
    EXPECT_EQ(kInvalidArgument, proxyView->queryInterface(IMedium::iid, nullptr));
    // Still 1: neither of the two failing queries took a reference.
    EXPECT_EQ(1, proxy->referenceCount());

    IMedium* medium = proxy.get();
    EXPECT_TRUE(medium->reservedQuery1());
    EXPECT_EQ(0, medium->reservedQuery2());
    EXPECT_TRUE(medium->reservedQuery3());
}

TEST(ProxyMedium, SetPathKeepsFilePathNamingTheHeldPath)
{
    IPtr<FNPath> first = pathOf(u"/a/one.wav");
    IPtr<FNPath> second = pathOf(u"/a/two.wav");
    IPtr<ProxyMedium> proxy = owned(ProxyMedium::createWithPath(first->asInterface(), nullptr));
    IAttributes* set = proxy->getAttributes();
    EXPECT_EQ(first->asInterface(), proxy->getPath());
    // The attribute holds the path object itself, not a text made from it, so the pointers can be
    // compared.
    EXPECT_EQ(static_cast<IPath*>(first->asInterface()), attributesFilePath(set));
    uint32 flags = 0;
    set->getFlags("FilePath", flags);
    EXPECT_EQ(10u, flags);

    // The same path object again leaves the attribute alone.
    set->setFlags("FilePath", 0x1004);
    // The flags now differ from the 10 that a fresh write stores, so they act as a marker: had
    // setPath written the attribute again, the 0x1004 would be gone.
    proxy->setPath(first->asInterface());
    set->getFlags("FilePath", flags);
    EXPECT_EQ(0x1004u, flags);

    // A different object does rewrite the attribute, and its flags return to 10.
    proxy->setPath(second->asInterface());
    EXPECT_EQ(static_cast<IPath*>(second->asInterface()), attributesFilePath(set));
    set->getFlags("FilePath", flags);
    EXPECT_EQ(10u, flags);
    EXPECT_EQ(3, second->getRefCount()) << "ours, the proxy's and the attribute's";

    // Clearing the path drops only the proxy's own reference, taking the count of the second path
    // from 3 to 2. The attribute goes on naming that path, so the two can differ after a null.
    proxy->setPath(nullptr);
    EXPECT_EQ(nullptr, proxy->getPath());
    EXPECT_EQ(static_cast<IPath*>(second->asInterface()), attributesFilePath(set));
    EXPECT_EQ(2, second->getRefCount());
    // The first path was let go by both the proxy and the attribute when the second replaced it.
    EXPECT_EQ(1, first->getRefCount());
}

TEST(ProxyMedium, GetMediumWithoutCreateNeverAsksTheFactory)
{
    IPtr<FNPath> path = pathOf(u"/a/one.wav");
    IPtr<ProxyMedium> proxy = owned(ProxyMedium::createWithPath(path->asInterface(), nullptr));
    IPtr<RecordingFactory> factory = owned(new RecordingFactory);
    // With the create argument false and no real medium held yet, the answer is null and the
    // factory's call count stays 0.
    EXPECT_EQ(nullptr, proxy->getMedium(factory, false, nullptr));
    EXPECT_EQ(0, factory->calls);

    int context = 0;
    // The result is borrowed: the proxy keeps the real medium, so it is not wrapped in owned() as
    // the results of createMedium are.
    IMedium* real = proxy->getMedium(factory, true, &context);
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(1, factory->calls);
    EXPECT_EQ(&context, factory->lastContext);
    EXPECT_EQ(path->asInterface(), factory->lastPath);
    // From here the proxy has no set of its own; readers and writers reach the real medium's set
    // through it.
    EXPECT_FALSE(proxy->ownsAttributeSet());
    EXPECT_EQ(real->getAttributes(), proxy->getAttributes());
    // The medium already held is returned again, so the call count stays at 1.
    EXPECT_EQ(real, proxy->getMedium(factory, true, nullptr));
    EXPECT_EQ(1, factory->calls);

    // Null is the answer to each missing ingredient: no path, no factory, or a factory that
    // refuses.
    IPtr<ProxyMedium> pathless = owned(ProxyMedium::create());
    EXPECT_EQ(nullptr, pathless->getMedium(factory, true, nullptr));
    EXPECT_EQ(nullptr, pathless->createMedium(factory, true, nullptr));
    EXPECT_EQ(nullptr, proxy->createMedium(nullptr, true, nullptr));
    factory->refuse = true;
    // The proxy already holds a real medium here, yet the refusal still gives null: createMedium
    // asks the factory anew instead of handing out the held one.
    EXPECT_EQ(nullptr, proxy->createMedium(factory, true, nullptr));
}

TEST(ProxyMedium, CreateMediumKeepsTheFactorysTypeAttributes)
{
    IPtr<FNPath> path = pathOf(u"/a/one.wav");
    IPtr<ProxyMedium> proxy = owned(ProxyMedium::createWithPath(path->asInterface(), nullptr));
    IAttributes* set = proxy->getAttributes();
    setText(*set, "FileType", "aiff");
    setText(*set, "MediaType", "Loop");
    // Differs from "FileType" only in case. It is copied as an attribute of its own, which shows
    // that the protected type names are matched with case.
    setText(*set, "filetype", "lower");
    setText(*set, "Genre", "Techno", 0x4);
    IPtr<RecordingFactory> factory = owned(new RecordingFactory);
    // Plays a factory that has already decided the type, so the made set holds both type
    // attributes before the proxy's values are copied over.
    factory->preset = [](IAttributes& made)
    {
        FVariant value("wav");
        made.set("FileType", value, 0);
        FVariant kind("Sample");
        made.set("MediaType", kind, 0);
    };

    // With false nothing is copied, not even the path: the 2 attributes are those of the preset.
    IPtr<IMedium> plain = owned(proxy->createMedium(factory, false, nullptr));
    EXPECT_EQ(2, plain->getAttributes()->count());

    IPtr<IMedium> made = owned(proxy->createMedium(factory, true, nullptr));
    IAttributes* target = made->getAttributes();
    // The factory's "wav" wins over the proxy's "aiff", while attributes the new medium lacks,
    // such as Genre, arrive with their flags.
    EXPECT_EQ("wav", proxiedText(*target, "FileType"));
    EXPECT_EQ("Sample", proxiedText(*target, "MediaType"));
    EXPECT_EQ("lower", proxiedText(*target, "filetype"));
    EXPECT_EQ("Techno", proxiedText(*target, "Genre"));
    uint32 flags = 0;
    target->getFlags("Genre", flags);
    EXPECT_EQ(0x4u, flags);
    EXPECT_EQ(static_cast<IPath*>(path->asInterface()), attributesFilePath(target));
    target->getFlags("FilePath", flags);
    EXPECT_EQ(10u, flags) << "the owned-copy request is not stored";

    // Without the preset the new medium has no type of its own, so the proxy's two values are
    // copied after all.
    factory->preset = nullptr;
    IPtr<IMedium> bare = owned(proxy->createMedium(factory, true, nullptr));
    EXPECT_EQ("aiff", proxiedText(*bare->getAttributes(), "FileType"));
    EXPECT_EQ("Loop", proxiedText(*bare->getAttributes(), "MediaType"));
}

TEST(ProxyMedium, DetachLeavesAnOwnCopyAndNoRealMedium)
{
    IPtr<FNPath> path = pathOf(u"/a/one.wav");
    // Lives outside the medium, so it can still be read once the medium has been destroyed.
    RecordingMedium::Trace trace;
    // A raw pointer on purpose: the proxy takes over this first reference, so that detach can drop
    // the last one.
    auto* medium = new RecordingMedium(&trace);
    setText(*medium->getAttributes(), "Genre", "Dub", 0x2);
    IPtr<ProxyMedium> proxy = owned(ProxyMedium::createWithPath(path->asInterface(), medium));
    EXPECT_FALSE(proxy->ownsAttributeSet());
    // Belongs to the medium and dies with it; it must not be used after detach.
    IAttributes* borrowed = medium->getAttributes();
    EXPECT_EQ(borrowed, proxy->getAttributes());
    EXPECT_EQ(static_cast<IPath*>(path->asInterface()), attributesFilePath(borrowed));

    // The copy has to be made before the medium is released, since the release destroys the source
    // set. Genre keeps both its text and its flags 0x2.
    EXPECT_TRUE(proxy->detach());
    EXPECT_TRUE(trace.destroyed) << "the proxy's reference was the last";
    EXPECT_TRUE(proxy->ownsAttributeSet());
    IAttributes* own = proxy->getAttributes();
    EXPECT_EQ("Dub", proxiedText(*own, "Genre"));
    uint32 flags = 0;
    own->getFlags("Genre", flags);
    EXPECT_EQ(0x2u, flags);
    EXPECT_EQ(static_cast<IPath*>(path->asInterface()), attributesFilePath(own));
    EXPECT_EQ(nullptr, proxy->getMedium(nullptr, false, nullptr));
    // Nothing is left to let go, so a second detach reports false.
    EXPECT_FALSE(proxy->detach());
}

TEST(ProxyMedium, TakesItsPathFromTheSetItIsMadeFrom)
{
    IPtr<FNPath> path = pathOf(u"/a/one.wav");
    // The proxy takes over this set with its first reference, so the test never releases it.
    auto* set = new PAttributes;
    // The owning variant below takes a reference over, so one is added for it and the smart
    // pointer keeps its own.
    path->addRef();
    FVariant value(static_cast<FUnknown*>(path->asInterface()), true);
    set->set("FilePath", value, 10);
    IPtr<ProxyMedium> proxy = owned(ProxyMedium::createFromAttributes(set));
    EXPECT_EQ(path->asInterface(), proxy->getPath());
    EXPECT_TRUE(proxy->ownsAttributeSet());
    EXPECT_EQ(static_cast<IAttributes*>(set), proxy->getAttributes());

    IPtr<ProxyMedium> empty = owned(ProxyMedium::createFromAttributes(new PAttributes));
    EXPECT_EQ(nullptr, empty->getPath());
}

TEST(AttributesFilePath, AnswersOnlyAPathObject)
{
    EXPECT_EQ(nullptr, attributesFilePath(nullptr));
    IPtr<PAttributes> set = owned(new PAttributes);
    EXPECT_EQ(nullptr, attributesFilePath(set));
    setText(*set, "FilePath", "/a/one.wav");
    EXPECT_EQ(nullptr, attributesFilePath(set)) << "a text is no path";
    // An object that is not a path must be told apart by its interface, not just by the variant's
    // type.
    FVariant other;
    other.setObject(static_cast<FObject*>(new PAttributes), true);
    set->set("FilePath", other, 0);
    EXPECT_EQ(nullptr, attributesFilePath(set));

    IPtr<FNPath> path = pathOf(u"/a/one.wav");
    path->addRef();
    FVariant value(static_cast<FUnknown*>(path->asInterface()), true);
    set->set("FilePath", value, 10);
    // Drops whatever the variant still holds before counting, leaving one reference for the test
    // and one for the set.
    value.clear();
    EXPECT_EQ(static_cast<IPath*>(path->asInterface()), attributesFilePath(set));
    EXPECT_EQ(2, path->getRefCount()) << "ours and the set's: the answer adds none";
}

TEST(MediumImp, CountsMinus1000WhileDeletedAfterOneFinalRelease)
{
    RecordingMedium::Trace trace;
    auto* medium = new RecordingMedium(&trace);
    medium->addRef();
    EXPECT_EQ(1u, medium->release());
    EXPECT_FALSE(trace.destroyed);
    EXPECT_EQ(0u, medium->release());
    EXPECT_TRUE(trace.destroyed);
    EXPECT_EQ(1, trace.finalReleases);
    // The count is moved far below zero before the destructor runs. A balanced addRef and release
    // during destruction then cannot reach zero again and delete the object twice.
    EXPECT_EQ(-1000, trace.countInDestructor);
}

TEST(StdFolderMedium, FillsItsSetFromItsPathOnFirstUse)
{
    // The root has no last part to take a name from, so its file name is the whole "/".
    const struct
    {
        const char16* path;
        std::u16string fileName;
    } cases[] = {
        {u"/a/Drums", u"Drums"},
        {u"/", u"/"},
    };
    for (const auto& c : cases)
    {
        IPtr<FNPath> given = pathOf(c.path, kPathFolder);
        IPtr<StdFolderMedium> folder = owned(StdFolderMedium::create(given->asInterface()));
        ASSERT_NE(nullptr, folder->getPath());
        EXPECT_NE(given->asInterface(), folder->getPath()) << "the folder holds a copy of its own";
        IAttributes* set = folder->getAttributes();
        EXPECT_EQ("Folder", proxiedText(*set, "MediaType"));
        FVariant name;
        ASSERT_EQ(kResultOk, set->get("FileName", name));
        EXPECT_EQ(c.fileName, name.getString16());
        // The attribute names the folder's own copy, not the path object that was passed in.
        EXPECT_EQ(static_cast<IPath*>(folder->getPath()), attributesFilePath(set));
        uint32 flags = 0;
        set->getFlags("FileName", flags);
        EXPECT_EQ(8u, flags);
        set->getFlags("MediaType", flags);
        EXPECT_EQ(2u, flags);
        EXPECT_EQ(set, folder->getAttributes());
    }

    // Without a path the set still exists but stays empty; even MediaType is not written.
    IPtr<StdFolderMedium> pathless = owned(StdFolderMedium::create(nullptr));
    ASSERT_NE(nullptr, pathless->getAttributes());
    EXPECT_EQ(0, pathless->getAttributes()->count());
}

} // namespace
} // namespace Quelmarsh::QmMedia
