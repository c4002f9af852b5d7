/*
 * Follows a path browser request from its configuration through the dialog to the callback, with a
 * scripted dialog in place of a real one. A configuration fills a PathBrowser::Request, the
 * factory's browse passes it to the dialog component, and the chosen paths reach the callback as a
 * list. The browse calls of the native file system lead to the same dialog, which lets the tests
 * see the mode and file types they ask for. The fixtures decide whether a dialog is found at all.
 * A request holds on to its callback, so the order in which the two are declared matters.
 */
#include "base/classfactory.h"
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/native/pathbrowser.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/services/localhostclasses.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quelmarsh
{
namespace
{

using namespace Testing;
using IPathBrowser::Factory;
using IPathBrowser::IConfiguration;

// Works on a copy and turns a missing buffer into an empty text, so that an unset String compares
// equal to u"".
std::u16string wide(const String& text)
{
    String copy(text);
    return copy.text16() ? copy.text16() : u"";
}

std::u16string textOf(IPath2* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (!path || path->getFullText(buffer) != kResultOk) return u"<none>";
    return buffer;
}

// The query adds a reference, which is given back here; the caller's own reference to the object
// is not touched.
std::u16string textOf(FUnknown* unknown)
{
    IPath2* path = queryInterfaceOf<IPath2>(unknown);
    std::u16string text = textOf(path);
    if (path) path->release();
    return text;
}

// Remembers what it was told.
class RecordingCallback : public IPathBrowser::ICallback
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // The references are counted but the object does not delete itself at zero, because the tests
    // keep it on the stack.
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }

    void onPath(IPath2* path) override { paths.push_back(textOf(path)); }
    // Reads the whole list during the call and keeps texts instead of paths, so nothing here
    // depends on how long the list lives.
    void onResult(bool isChosen, IList* list) override
    {
        ++results;
        chosen = isChosen;
        listWasGiven = list != nullptr;
        if (!list) return;
        count = list->getCount();
        // In turn, again from the start, skipping ahead and beyond the end.
        for (int32 index : {0, 1, 2, 2, 0, 2, 1, 5, -1})
            walked.push_back(textOf(list->at(index)));
    }

    // The test itself counts as the first holder. A count of 2 thus means that one other object
    // holds the callback.
    int32 references = 1;
    int32 results = 0;
    bool chosen = false;
    bool listWasGiven = false;
    // Stays at -1 when no list was given, which an empty list with its count of 0 would not do.
    int32 count = -1;
    std::vector<std::u16string> paths;
    std::vector<std::u16string> walked;
};

// Answers the paths it holds and keeps what the request said; it reports the first
// path to the request's callback as a dialog does while the user clicks.
class ScriptedDialog : public PathBrowser::IDialog
{
public:
    // Copies what it needs out of the request, because the file system's browse calls do not show
    // their request to the test. The returned list belongs to the caller.
    CmLinkedList* run(PathBrowser::Request& request) override
    {
        ++runs;
        mode = request.mode;
        title = wide(request.title);
        fileTypeCount = int32(request.fileTypes.size());
        initialPath = request.initialPath ? request.initialPath->toUtf8String() : "<none>";
        auto* chosen = new CmLinkedList;
        // The list owns its entries, so the new references added below are released together with
        // it.
        chosen->setOwnership(CmContainer::kOwned);
        for (const std::string& text : answers)
            chosen->add(FNPath::newFromUtf8(text));
        if (request.callback && !answers.empty())
        {
            Ref<FNPath> first(FNPath::newFromUtf8(answers.front()));
            request.callback->pathSelected(first.get());
            request.callback->pathConfirmed(nullptr);
        }
        return chosen;
    }

    // A test can clear the answers to play a user who chooses nothing.
    std::vector<std::string> answers{"/a/one.wav", "/a/two.wav", "/b/three.wav"};
    int32 runs = 0;
    int32 mode = -1;
    std::u16string title;
    int32 fileTypeCount = -1;
    std::string initialPath;
};

class ScriptedProvider : public Core::ITProvider<PathBrowser::IDialog>
{
public:
    // Hands out the address of its own member, so the provider has to live as long as anyone uses
    // the dialog.
    PathBrowser::IDialog* component() override { return &dialog; }
    ScriptedDialog dialog;
};

// Installs the scripted dialog for one test, then brings the built-in lookup back.
class WithDialog : public ::testing::Test
{
protected:
    WithDialog()
    {
        // The provider is static and shared by the tests of this fixture. A fresh dialog removes
        // the answers and records that the previous test left.
        provider.dialog = ScriptedDialog();
        Core::setProvider<PathBrowser::IDialog>(provider);
    }
    // Without this lookup, tests that run later would still find the scripted dialog.
    ~WithDialog() override { Core::getComponent<PathBrowser::IDialog>(true); }

    ScriptedDialog& dialog() { return provider.dialog; }

    static inline ScriptedProvider provider;
};

class WithoutDialog : public ::testing::Test
{
protected:
    // Goes back to the built-in lookup, so the result does not depend on which fixture ran before.
    WithoutDialog() { Core::getComponent<PathBrowser::IDialog>(true); }
};

// Owns the reference that createConfiguration returns and gives it up at the end of the scope.
struct ConfigurationRef
{
    ConfigurationRef() : face(Factory::instance().createConfiguration()) {}
    ~ConfigurationRef() { face->release(); }
    // The reference gained by the query is released before returning. The request stays valid
    // because face still holds the configuration, so it must not be used after this object is
    // gone.
    PathBrowser::Request& request()
    {
        auto* impl = queryInterfaceOf<IPathBrowser::IConfigImpl>(face);
        PathBrowser::Request* answer = impl->getRequest();
        impl->release();
        return *answer;
    }
    IConfiguration* face;
};

TEST_F(WithoutDialog, NothingIsChosen)
{
    // Outlives the configuration, whose request holds it.
    RecordingCallback callback;
    ConfigurationRef configuration;
    // browse reports success although nothing was chosen; the callback tells the outcome. The file
    // system's calls below report the same outcome as kResultFalse.
    EXPECT_EQ(Factory::instance().browse(1, configuration.face, &callback), kResultOk);
    EXPECT_EQ(callback.results, 1);
    EXPECT_FALSE(callback.chosen);
    EXPECT_FALSE(callback.listWasGiven);

    FNFileSystem& files = nativeFileSystem();
    const FileTypeInfo type{0, "wav", "Wave"};
    // Starts with a value that is not null, to show that the call clears the result when nothing
    // is chosen.
    FUnknown* several = reinterpret_cast<FUnknown*>(1);
    EXPECT_EQ(files.browseForFiles(u"Pick", &type, 1, 0, nullptr, 0, &several), kResultFalse);
    EXPECT_EQ(several, nullptr);
    IPath2* one = nullptr;
    EXPECT_EQ(files.browseForFile(0, u"Pick", &type, &one), kResultFalse);
    EXPECT_EQ(files.browseForFolder(0, u"Pick", nullptr, &one), kResultFalse);
    EXPECT_EQ(one, nullptr);
}

TEST_F(WithoutDialog, MissingArgumentsAreRefused)
{
    // Outlives the configuration, whose request holds it.
    RecordingCallback callback;
    ConfigurationRef configuration;
    EXPECT_EQ(Factory::instance().browse(0, nullptr, &callback), kInvalidArgument);
    EXPECT_EQ(Factory::instance().browse(0, configuration.face, nullptr), kInvalidArgument);
    // A refused call must not reach the callback.
    EXPECT_EQ(callback.results, 0);

    FNFileSystem& files = nativeFileSystem();
    const FileTypeInfo type{0, "wav", "Wave"};
    FUnknown* result = nullptr;
    // Choosing several files needs at least one file type. browseForFile is less strict and
    // accepts a null type, as the last test shows.
    EXPECT_EQ(files.browseForFiles(u"t", nullptr, 0, 0, nullptr, 0, &result), kInvalidArgument);
    EXPECT_EQ(files.browseForFiles(u"t", &type, 1, 0, nullptr, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(files.browseForFile(0, u"t", &type, nullptr), kInvalidArgument);
}

TEST(PathBrowserFactory, IsOneUndyingObjectMadeByItsInterfaceId)
{
    Factory& factory = Factory::instance();
    // Both calls answer a fixed 1000 and do not count, so an extra release cannot destroy the
    // shared object.
    EXPECT_EQ(factory.addRef(), 1000u);
    EXPECT_EQ(factory.release(), 1000u);
    // The class factory finds the object by its interface id and answers the very same instance,
    // not a new one.
    FUnknown* made = ClassFactory::instance()->createObject(&IPathBrowser::IFactory::iid);
    EXPECT_EQ(made, static_cast<FUnknown*>(&factory));

    // A failed query has to overwrite the caller's pointer with null, which a pointer that is null
    // from the start would not show.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory.queryInterface(IConfiguration::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
}

TEST(PathBrowserConfiguration, ANewRequestIsEmptyWithFlagC)
{
    ConfigurationRef configuration;
    PathBrowser::Request& request = configuration.request();
    EXPECT_EQ(request.mode, 0);
    EXPECT_TRUE(request.title.isEmpty());
    EXPECT_TRUE(request.fileTypes.empty());
    EXPECT_EQ(request.initialPath, nullptr);
    EXPECT_EQ(request.callback, nullptr);
    EXPECT_EQ(std::vector<int>(
                  {request.flagA, request.flagB, request.flagC, request.flagD, request.flagE, request.flagF}),
              std::vector<int>({0, 0, 1, 0, 0, 0}));
}

TEST(PathBrowserConfiguration, OptionBitsBecomeTheSixFlags)
{
    struct Case
    {
        int32 options;
        std::vector<int> flags; // A to F
    };
    // The bits do not follow the order of the flags: 0x01 sets C, 0x02 sets A, 0x04 sets B, 0x08
    // sets F, 0x10 sets D and 0x20 sets E. The options replace the flags instead of adding to
    // them, so 0x00 also clears C, which a new request has set. The bit 0x40 in 0x7F belongs to
    // none of the six and is accepted without effect on them.
    const Case cases[] = {
        {0x01, {0, 0, 1, 0, 0, 0}}, {0x02, {1, 0, 0, 0, 0, 0}}, {0x04, {0, 1, 0, 0, 0, 0}},
        {0x08, {0, 0, 0, 0, 0, 1}}, {0x10, {0, 0, 0, 1, 0, 0}}, {0x20, {0, 0, 0, 0, 1, 0}},
        {0x00, {0, 0, 0, 0, 0, 0}}, {0x7F, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        ConfigurationRef configuration;
        EXPECT_EQ(configuration.face->setOptions(c.options), kResultOk);
        const PathBrowser::Request& r = configuration.request();
        EXPECT_EQ(std::vector<int>({r.flagA, r.flagB, r.flagC, r.flagD, r.flagE, r.flagF}), c.flags)
            << "options " << c.options;
    }
}

TEST(PathBrowserConfiguration, TextsTypesAndInitialPath)
{
    ConfigurationRef configuration;
    // Refers to the request inside the configuration, so the changes made through face are visible
    // here at once.
    PathBrowser::Request& request = configuration.request();
    EXPECT_EQ(configuration.face->setTexts("Öffnen", "Abbrechen"), kResultOk);
    // Both texts are required. The refused calls leave the pair set before untouched, as the
    // checks below show.
    EXPECT_EQ(configuration.face->setTexts("only one", nullptr), kInvalidArgument);
    EXPECT_EQ(configuration.face->setTexts(nullptr, "only one"), kInvalidArgument);
    EXPECT_EQ(wide(request.firstText), u"Öffnen");
    EXPECT_EQ(wide(request.secondText), u"Abbrechen");

    EXPECT_EQ(configuration.face->addFileType(nullptr, "wav", nullptr, nullptr), kInvalidArgument);
    // The extension is stored in lowercase. The third argument becomes the UTI and the fourth the
    // MIME type, while the Unix type stays empty.
    EXPECT_EQ(configuration.face->addFileType("Wave", "WAV", "com.microsoft.waveform-audio", "audio/wav"),
              kResultOk);
    // A count of one also shows that the refused type without a name was not added.
    ASSERT_EQ(request.fileTypes.size(), 1u);
    const FFileType& type = request.fileTypes[0];
    EXPECT_EQ(wide(type.getName()), u"Wave");
    EXPECT_EQ(wide(type.getDosType()), u"wav");
    EXPECT_TRUE(type.getUnixType().isEmpty());
    EXPECT_EQ(wide(type.getMimeType()), u"audio/wav");
    EXPECT_EQ(wide(type.getUti()), u"com.microsoft.waveform-audio");

    Ref<FNPath> start = nativePath("/start/here", kPathFolder);
    EXPECT_EQ(configuration.face->setInitialPath(start->asInterface()), kResultOk);
    // The test gives up its own reference first, so the check below proves that the request keeps
    // the path alive by itself.
    start.reset();
    ASSERT_NE(request.initialPath, nullptr);
    EXPECT_EQ(request.initialPath->toUtf8String(), "/start/here");
    // Null is accepted but does not clear anything; the earlier path stays in place.
    EXPECT_EQ(configuration.face->setInitialPath(nullptr), kResultOk);
    EXPECT_EQ(request.initialPath->toUtf8String(), "/start/here");
}

TEST_F(WithDialog, BrowseHandsTheChosenPathsToTheCallback)
{
    RecordingCallback callback;
    ConfigurationRef configuration;
    configuration.face->setTitle(u"Samples");
    EXPECT_EQ(Factory::instance().browse(2, configuration.face, &callback), kResultOk);
    EXPECT_EQ(dialog().mode, 2);
    EXPECT_EQ(dialog().title, u"Samples");
    EXPECT_EQ(callback.results, 1);
    EXPECT_TRUE(callback.chosen);
    EXPECT_EQ(callback.count, 3);
    // These are the answers for the indexes 0, 1, 2, 2, 0, 2, 1, 5 and -1. Going back and skipping
    // ahead must work, and an index outside the list gives null, not an error.
    EXPECT_EQ(callback.walked, (std::vector<std::u16string>{u"/a/one.wav", u"/a/two.wav", u"/b/three.wav",
                                                            u"/b/three.wav", u"/a/one.wav", u"/b/three.wav",
                                                            u"/a/two.wav", u"<none>", u"<none>"}));
    // What the dialog reported while it ran.
    EXPECT_EQ(callback.paths, (std::vector<std::u16string>{u"/a/one.wav", u"<none>"}));

    // A mode above 3 keeps the one before; the callback is held while the request keeps it.
    EXPECT_EQ(Factory::instance().browse(7, configuration.face, &callback), kResultOk);
    EXPECT_EQ(dialog().mode, 2);
    // One reference is the test's own and one is the request's. Browsing twice with the same
    // callback must not add another, which would make it 3.
    EXPECT_EQ(callback.references, 2);
}

TEST_F(WithDialog, AnEmptyChoiceCallsBackWithoutList)
{
    // The dialog now returns an empty list, not null. browse has to treat that as no choice and
    // pass no list on.
    dialog().answers.clear();
    // Outlives the configuration, whose request holds it.
    RecordingCallback callback;
    ConfigurationRef configuration;
    EXPECT_EQ(Factory::instance().browse(0, configuration.face, &callback), kResultOk);
    EXPECT_EQ(callback.results, 1);
    EXPECT_FALSE(callback.chosen);
    EXPECT_FALSE(callback.listWasGiven);
}

TEST_F(WithDialog, TheFileSystemPicksByItsFlags)
{
    // As a host program does, which brings its service classes (IList) to the factory.
    newLocalHostClasses()->release();
    FNFileSystem& files = nativeFileSystem();
    const FileTypeInfo types[] = {{0, "wav", "Wave"}, {0, "aif", "AIFF"}};

    FUnknown* result = nullptr;
    // With flags 0 the dialog runs in mode 1 and the result is a list, even though it is handed
    // out as a plain FUnknown.
    ASSERT_EQ(files.browseForFiles(u"Several", types, 2, 0, nullptr, 0, &result), kResultOk);
    EXPECT_EQ(dialog().mode, 1);
    EXPECT_EQ(dialog().fileTypeCount, 2);
    IList* list = queryInterfaceOf<IList>(result);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 3);
    EXPECT_EQ(textOf(list->at(0)), u"/a/one.wav");
    EXPECT_EQ(textOf(list->at(1)), u"/a/two.wav");
    EXPECT_EQ(textOf(list->at(2)), u"/b/three.wav");
    // The query added a reference of its own, so the list and the result are released separately.
    list->release();
    result->release();

    struct Case
    {
        int32 flags;
        int32 mode;
    };
    // Flag 4 asks for mode 2 and flag 2 for mode 0; with both set, 4 wins. In all three cases the
    // result is a single path, the first of the three that the dialog answers, and not a list.
    for (const Case c : {Case{4, 2}, Case{2, 0}, Case{6, 2}})
    {
        ASSERT_EQ(files.browseForFiles(u"One", types, 2, 0, nullptr, c.flags, &result), kResultOk);
        EXPECT_EQ(dialog().mode, c.mode) << "flags " << c.flags;
        EXPECT_EQ(textOf(result), u"/a/one.wav");
        EXPECT_EQ(queryInterfaceOf<IList>(result), nullptr);
        result->release();
    }

    IPath2* path = nullptr;
    // A first argument of 1 leads to mode 2, while the 0 passed at the end of this test leads to
    // mode 0. The caller owns the returned path and releases it before the variable is used again.
    ASSERT_EQ(files.browseForFile(1, u"Save", &types[0], &path), kResultOk);
    EXPECT_EQ(dialog().mode, 2);
    EXPECT_EQ(dialog().fileTypeCount, 1);
    EXPECT_EQ(textOf(path), u"/a/one.wav");
    path->release();

    // A folder browser starts at a native initial path and ignores any other kind.
    Ref<FNPath> start = nativePath("/start", kPathFolder);
    // Choosing a folder uses mode 3 and passes no file types.
    ASSERT_EQ(files.browseForFolder(0, u"Folder", start->asInterface(), &path), kResultOk);
    EXPECT_EQ(dialog().mode, 3);
    EXPECT_EQ(dialog().fileTypeCount, 0);
    EXPECT_EQ(dialog().initialPath, "/start");
    path->release();
    Ref<FPath> plain(new FPath(u"/plain", kPathFolder));
    ASSERT_EQ(files.browseForFolder(0, u"Folder", plain->asInterface(), &path), kResultOk);
    // A path of another kind does not make the call fail. The dialog still runs, just without a
    // place to start.
    EXPECT_EQ(dialog().initialPath, "<none>");
    path->release();

    // The component interface reaches the same operations.
    IFileSystem3* face = files.asInterface();
    // Null stands for no restriction to a file type here and is not refused.
    ASSERT_EQ(face->browseForFile(0, u"Open", nullptr, &path), kResultOk);
    EXPECT_EQ(dialog().mode, 0);
    EXPECT_EQ(textOf(path), u"/a/one.wav");
    path->release();
}

} // namespace
} // namespace Quelmarsh
