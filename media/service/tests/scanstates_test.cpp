/*
 * Drives the scan states over real folders on disk and checks the entries they keep, the effective
 * state they answer for a path, the notices they send and the scans they ask for. A fixture
 * activates the service, then attaches a recording trigger and a recording observer, which the
 * cases empty between steps so that each check sees just what the last call caused. Most checks
 * compare either the raw entries, where state and flag share one word, or the answer for a path,
 * which may come from an entry further up. A second group of fixtures runs the same rules on the
 * facade's own states, under two different mount set-ups, because the folder-scan guard works on
 * that instance.
 */
#include "media/service/tests/scanstates_testsupport.h"

#include "media/model/listadapter.h"
#include "media/service/scanstateguard.h"

#include <gtest/gtest.h>

#include "media/database/tests/fedmounts_testsupport.h"
#include "system/tests/shownfolders.h"

#include <atomic>
#include <cstdlib>

// Each case runs in a process of its own (the facade, the state machine and the
// scan states' shutdown are process-wide); the scan states here are made by the
// cases themselves, without a file unless a case writes one.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

// Joined by a bitwise or to the state in an entry's raw word, as in kNotScanned | kFlag. The
// lookup by path hands the two back apart, so comparisons with stateOf use the bare state.
constexpr int32 kFlag = kPartiallyExcludedFlag;

class ScanStatesRules : public ScanStatesTest
{
protected:
    // The facade's own scan states (which the folder-scan guard reaches), or a separate
    // instance.
    explicit ScanStatesRules(bool facadeStates = false)
    {
        // The facade has to exist before its scan states can be fetched on the next line.
        activateService();
        states = facadeStates ? IPtr<ScanStates>(VarnholdInstance::instance()->getScanStates())
                              : owned(new ScanStates(nullptr));
        states->setScanTrigger(&trigger);
        states->addObserver(observer);
    }
    ~ScanStatesRules() override
    {
        // The facade's states outlive the case's trigger.
        states->setScanTrigger(nullptr);
        states->removeObserver(observer);
        // Gives back the reference that came with new, after the states have let go of the
        // observer.
        observer->release();
    }

    // Asks for the effective state, so a folder without an entry of its own still gets an answer.
    // The temporary path object lives until the end of the full expression, which keeps the raw
    // interface pointer valid during the call.
    int32 stateOf(const std::string& text, bool* flag = nullptr)
    {
        return states->getScanState(asPath(folder(text)), flag);
    }
    // Includes with every option off; the states still ask the trigger for a scan.
    void include(const std::string& text)
    {
        states->include(asPath(folder(text)), false, false, false, false, false, false);
    }

    // Cuts the last component off until nothing is left: "/t/r/a" gives "/t/r", "/t" and "/", in
    // that order, and "/" itself gives an empty list. The text must start with '/', since without
    // a slash rfind finds nothing and the text would not get shorter.
    std::vector<std::string> ancestorsOf(std::string text)
    {
        std::vector<std::string> result;
        while (text.size() > 1)
        {
            text = text.substr(0, text.rfind('/'));
            result.push_back(text.empty() ? "/" : text);
        }
        return result;
    }

    // Declared before the trigger, so it is destroyed after it. That is why the destructor's body
    // has to detach the trigger from a separate instance too.
    IPtr<ScanStates> states;
    RecordingScanTrigger trigger;
    RecordingScanStateObserver* observer = new RecordingScanStateObserver;
};

TEST_F(ScanStatesRules, IncludeOfAFolderWithNothingAboveMarksItsAncestorsAndExcludesItsSiblings)
{
    const std::string drums = makeFolder("r/Drums");
    const std::string bass = makeFolder("r/Bass");
    states->include(asPath(folder(drums)), false, true, false, true, true, true);

    // Read with at(), which throws for an absent key, so a missing entry fails the case instead of
    // passing as state 0.
    const Entries entries = entriesOf(*states);
    EXPECT_EQ(entries.at(drums), kNotScanned);
    // Bass is not handed to the states by the case; it gets its entry because it lies beside the
    // included folder.
    EXPECT_EQ(entries.at(bass), kExcluded);
    const std::vector<std::string> ancestors = ancestorsOf(drums);
    for (const std::string& ancestor : ancestors)
        EXPECT_EQ(entries.at(ancestor), kNotScanned | kFlag) << ancestor;

    // Taking the calls also clears the recorded orders, and the other way round, so a step can
    // check one of the two but not both.
    const std::vector<Entries> calls = observer->takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    Entries told{{drums, kNotScanned}};
    for (const std::string& ancestor : ancestors)
        told[ancestor] = kNotScanned | kFlag;
    EXPECT_EQ(calls[0], told) << "one notice, the folder and its ancestors, never a sibling";

    const auto requests = trigger.takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    const ScanRequest& request = requests[0].options;
    EXPECT_EQ(requests[0].paths, std::vector<std::string>{drums});
    EXPECT_EQ(request.deep, 1);
    EXPECT_EQ(request.mustNotifyDataBaseObservers, 1);
    EXPECT_EQ(request.workByte, 1) << "the scan reports the states of its own paths";
    EXPECT_EQ(request.cancelDelayedRemoval, 0) << "the client's lookup is not cancelled";
    EXPECT_EQ(request.urgent, 1);
    EXPECT_EQ(request.forceRescan, 0);
    EXPECT_EQ(request.nonInterruptibleFactoryScan, 1);
    EXPECT_EQ(request.compareFoldersOnly, 1);
    EXPECT_EQ(request.spareOption, 1) << "the content-update flag";
    EXPECT_EQ(request.synchronousScan, 0);
    EXPECT_EQ(request.lookupOnly, 0);
}

// The facade's states in the factory set-up, started without a file: one of three
// folders included, then followed step by step up to a scan of a sibling.
class FacadeScanStates : public ScanStatesRules
{
protected:
    // Chooses the facade's instance, since ScanStateGuard is given a path but no scan states to
    // work on.
    FacadeScanStates() : ScanStatesRules(true) {}

    // The steps on t/r/{a,b,c}, made on disk here.
    void includeOneOfThreeFoldersAndGoOn(const std::string& t);
};

TEST_F(FacadeScanStates, IncludingOneOfThreeFoldersKeepsTheOthersExcludedThroughLaterSteps)
{
    includeOneOfThreeFoldersAndGoOn(tree());
}

// The mount table a host's machine may have: "/" alone.
struct RootOnlyMounts
{
    // As the first base of the fixture below, this runs before the constructor that activates the
    // service, so the mount table is already in place by then.
    RootOnlyMounts() { mounts.mount({"/"}); }
    FedMounts mounts;
};

// The same with the service set up as a client's is (its folders in a temporary home,
// "/" the only volume) and the tree in an ordinary folder, not below the temporary one.
class FacadeScanStatesOfAnOrdinaryTree : private RootOnlyMounts, public FacadeScanStates
{
};

TEST_F(FacadeScanStatesOfAnOrdinaryTree, IncludingOneOfThreeFoldersKeepsTheOthersExcludedThroughLaterSteps)
{
    std::string why;
    // An empty result means that no candidate place would do, and the reason is then in the text;
    // the case is skipped, not failed.
    const std::string made = FS::Testing::makeShownFolder(
        FS::Testing::placesForShownTrees(std::filesystem::current_path().string()), why);
    if (made.empty()) GTEST_SKIP() << "no folder where the library shows a tree: " << why;
    // Paths are compared as text further on, so links in the path are resolved once, here.
    const std::string t = std::filesystem::canonical(made).string();
    // This tree lies outside the temporary world, so it needs its own removal. A destructor does
    // it even when the steps throw.
    struct Removed
    {
        std::string path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{t};
    includeOneOfThreeFoldersAndGoOn(t);
}

// Each step starts from the states the one before left, so the order matters and a new step
// belongs where its starting states hold. Notices are taken after each step for the same reason. A
// failed ASSERT leaves this function, not the case that called it.
void FacadeScanStates::includeOneOfThreeFoldersAndGoOn(const std::string& t)
{
    const std::string r = t + "/r";
    const std::string a = r + "/a";
    const std::string b = r + "/b";
    const std::string c = r + "/c";
    for (const std::string& made : {a, b, c})
        std::filesystem::create_directories(made);
    // With no file read, nothing has an entry yet, and a folder without an entry up to the root
    // reads as excluded.
    ASSERT_TRUE(states->isInitial());
    ASSERT_EQ(stateOf(a), kExcluded);

    struct Expected
    {
        std::string path;
        int32 state;
        bool flag;
    };
    auto expectStates = [&](const char* step, const std::vector<Expected>& expected)
    {
        for (const Expected& e : expected)
        {
            // Starts as the opposite of what is expected, so a lookup that leaves the flag
            // unwritten fails.
            bool flag = !e.flag;
            EXPECT_EQ(stateOf(e.path, &flag), e.state) << step << ": " << e.path;
            EXPECT_EQ(flag, e.flag) << step << ": " << e.path;
        }
    };
    using Orders = std::vector<std::vector<std::string>>;

    include(a);
    // The flag climbs past the direct parent: r has the excluded b and c below it, and t carries
    // the flag as well although r is its one child here.
    expectStates("include a", {{a, kNotScanned, false},
                               {b, kExcluded, false},
                               {c, kExcluded, false},
                               {r, kNotScanned, true},
                               {t, kNotScanned, true}});
    const auto requests = trigger.takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].paths, std::vector<std::string>{a});
    EXPECT_EQ(observer->takeOrders().size(), 1u);

    include(b);
    expectStates("include b", {{b, kNotScanned, false}, {c, kExcluded, false}, {r, kNotScanned, true}});
    // r and t were already not scanned and flagged, so their words stay the same and the notice
    // lists b alone.
    EXPECT_EQ(observer->takeOrders(), Orders{{b}});

    states->exclude(asPath(folder(a)), false, false);
    // Excluding a does not exclude r, because b is still included below it.
    expectStates("exclude a", {{a, kExcluded, false}, {b, kNotScanned, false}, {r, kNotScanned, true}});
    EXPECT_EQ(observer->takeOrders(), Orders{{a}});

    states->setScanState(asPath(folder(b)), kCompletelyScanned, true, false);
    // b is now the one included child of r. The excluded a and c do not hold the parent back, so r
    // and t become completely scanned too, but keep the flag.
    expectStates("b complete",
                 {{b, kCompletelyScanned, false}, {r, kCompletelyScanned, true}, {t, kCompletelyScanned, true}});
    Orders orders = observer->takeOrders();
    // The notice names the changed folder first and then its ancestors upwards. How many follow t
    // depends on where the tree lies, so three entries are required and just those are compared.
    ASSERT_EQ(orders.size(), 1u);
    ASSERT_GE(orders[0].size(), 3u);
    EXPECT_EQ(std::vector<std::string>(orders[0].begin(), orders[0].begin() + 3),
              (std::vector<std::string>{b, r, t}));

    auto* pair = new ListAdapter<IPath>;
    pair->addItem(asPath(folder(a)));
    pair->addItem(asPath(folder(b)));
    bool flag = false;
    // One excluded and one completely scanned path combine to completely scanned: the exclusion
    // shows in the flag, not in the state.
    EXPECT_EQ(states->getCombinedScanState(pair, &flag), kCompletelyScanned);
    EXPECT_TRUE(flag);
    const ScanStateStat stat = states->getScanStateStat(pair);
    EXPECT_EQ(stat.valid, 1);
    EXPECT_EQ(stat.state, kCompletelyScanned);
    EXPECT_TRUE(stat.hasPaths);
    EXPECT_TRUE(stat.partiallyExcluded);
    // One of the two paths is still included, so the pair as a whole does not count as excluded.
    EXPECT_FALSE(stat.excluded);
    pair->release();

    {
        // The guard sets b to scanning when made and to completely scanned when it goes, so the
        // block marks the length of the scan. r and t follow b both times.
        ScanStateGuard guard(asPath(folder(b)), true, false);
        expectStates("b scanned", {{b, kScanning, false}, {r, kScanning, true}, {t, kScanning, true}});
    }
    expectStates("b scanned again",
                 {{b, kCompletelyScanned, false}, {r, kCompletelyScanned, true}, {t, kCompletelyScanned, true}});
    // One notice for the start and one for the end; none was taken in between.
    EXPECT_EQ(observer->takeOrders().size(), 2u);
}

// Siblings the library never shows (the temporary folder, never-show paths, hidden
// folders) take no part: they get no entry and flag no parent. So a folder with shown
// siblings flags its parent and an unshown sibling reads kExcluded through it; with no
// shown sibling the parent stays unflagged and the unshown one reads the parent's state.
TEST_F(ScanStatesRules, SiblingsNeverShownGetNoEntryAndFlagNothing)
{
    // In "one", c is a shown sibling and becomes excluded, so r is flagged and b, without an
    // entry, reads as excluded below it. In "two", b and c are both hidden, so r stays plain and b
    // reads r's own state, not scanned.
    const struct
    {
        const char* world;
        std::vector<std::string> hidden;
        bool parentFlagged;
        int32 hiddenState;
    } cases[] = {
        {"one", {"b"}, true, kExcluded},
        {"two", {"b", "c"}, false, kNotScanned},
    };
    for (const auto& c : cases)
    {
        // Both rows run against the same scan states, so each gets a branch of its own.
        const std::string r = makeFolder(std::string(c.world) + "/r");
        for (const char* name : {"a", "b", "c"})
            makeFolder(std::string(c.world) + "/r/" + name);
        for (const std::string& name : c.hidden)
            states->neverShow(asPath(folder(r + "/" + name)));

        // Follows the neverShow calls, because the include is what decides which siblings get an
        // entry.
        include(r + "/a");
        const Entries entries = entriesOf(*states);
        for (const std::string& name : c.hidden)
        {
            EXPECT_EQ(entries.count(r + "/" + name), 0u) << c.world << " " << name;
            EXPECT_EQ(stateOf(r + "/" + name), c.hiddenState) << c.world << " " << name;
        }
        EXPECT_EQ(entries.at(r), kNotScanned | (c.parentFlagged ? kFlag : 0)) << c.world;
    }
}

TEST_F(ScanStatesRules, IncludeInsideAnIncludedFolderOnlyAsksForAScan)
{
    const std::string pack = makeFolder("r/Pack");
    const std::string inner = makeFolder("r/Pack/Kits/Deep");
    include(pack);
    observer->takeCalls();
    trigger.takeRequests();
    // Comparing the bytes of the whole list also catches changes in entries the case does not
    // name.
    const std::vector<uint8> before = listBytes(*states);

    include(inner);
    // The inner folder already reads as included through Pack, so no entry is needed for it or for
    // Kits in between.
    EXPECT_EQ(listBytes(*states), before);
    EXPECT_TRUE(observer->takeCalls().empty());
    const auto requests = trigger.takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].paths, std::vector<std::string>{inner});

    // A folder that is not on disk, and one on or above a busy path, do nothing.
    states->setPathBusy(asPath(folder(inner)), false);
    // In turn: not on disk, the busy path itself, and a folder above the busy path.
    for (const std::string& refused : {pack + "/Missing", inner, pack + "/Kits"})
    {
        include(refused);
        EXPECT_TRUE(trigger.takeRequests().empty()) << refused;
    }
    EXPECT_EQ(listBytes(*states), before);
    EXPECT_TRUE(observer->takeCalls().empty());

    // The last argument says whether the path is free again: false marked it busy above, true
    // lifts that.
    states->setPathBusy(asPath(folder(inner)), true);
    include(inner);
    EXPECT_EQ(trigger.takeRequests().size(), 1u) << "the path is no longer busy";
}

TEST_F(ScanStatesRules, EffectiveStatesComeFromTheNearestEntry)
{
    const std::string r = makeFolder("r");
    makeFolder("r/a");
    makeFolder("r/b");
    EXPECT_EQ(stateOf(r), kExcluded) << "no entry up to the root";

    include(r);
    // b had no entry of its own. Excluding it flags r, and a gets a plain entry, since without one
    // it would read as excluded below the flagged r.
    states->exclude(asPath(folder(r + "/b")), false, false);
    // The folder is not on disk, yet its state can be set. With the third argument false its
    // parent a stays not scanned, as the table expects; with true, as for b in the facade steps,
    // the ancestors follow.
    states->setScanState(asPath(folder(r + "/a/done")), kCompletelyScanned, false, false);

    // The nearest entry at or above the path decides. The path's own entry gives its state and
    // flag; a plain entry further up passes its state down; a flagged one further up makes the
    // path excluded. An inherited answer comes without the flag: "r/other" finds the flagged r and
    // reads kExcluded, false.
    const struct
    {
        std::string path;
        int32 state;
        bool flag;
    } cases[] = {
        {r, kNotScanned, true},                 // own entry, its flag
        {r + "/a", kNotScanned, false},         // entry made beside the excluded sibling
        {r + "/a/missing", kNotScanned, false}, // below a plain entry
        {r + "/a/done/deeper", kCompletelyScanned, false},
        {r + "/b", kExcluded, false},
        {r + "/b/inner", kExcluded, false},
        {r + "/other", kExcluded, false}, // below a flagged entry
    };
    for (const auto& c : cases)
    {
        bool flag = !c.flag;
        EXPECT_EQ(stateOf(c.path, &flag), c.state) << c.path;
        EXPECT_EQ(flag, c.flag) << c.path;
    }
}

TEST_F(ScanStatesRules, CombinedStatesAndTheirStatistics)
{
    const std::string done = makeFolder("done");
    const std::string off = makeFolder("off");
    states->setScanState(asPath(folder(done)), kCompletelyScanned, false, false);
    states->setScanState(asPath(folder(off)), kExcluded, false, false);

    auto* paths = new ListAdapter<IPath>;
    bool flag = true;
    // For an empty list the two calls differ: the combined state is partially scanned, while the
    // statistics are still valid but hold state -1 and say that there were no paths.
    EXPECT_EQ(states->getCombinedScanState(paths, &flag), kPartiallyScanned);
    EXPECT_FALSE(flag);
    const ScanStateStat empty = states->getScanStateStat(paths);
    EXPECT_EQ(empty.valid, 1);
    EXPECT_EQ(empty.state, -1);
    EXPECT_FALSE(empty.hasPaths || empty.partiallyExcluded || empty.excluded);

    paths->addItem(asPath(folder(done)));
    paths->addItem(asPath(folder(off)));
    EXPECT_EQ(states->getCombinedScanState(paths, &flag), kCompletelyScanned);
    EXPECT_TRUE(flag);
    const ScanStateStat both = states->getScanStateStat(paths);
    EXPECT_EQ(both.state, kCompletelyScanned);
    EXPECT_TRUE(both.hasPaths && both.partiallyExcluded);
    EXPECT_FALSE(both.excluded);
    paths->release();
}

TEST_F(ScanStatesRules, ExcludeDropsWhatLiesBelowAndFlagsOrExcludesTheParent)
{
    const std::string r = makeFolder("r");
    const std::string a = makeFolder("r/a");
    const std::string b = makeFolder("r/b");
    makeFolder("r/a/c");
    include(r);
    include(makeFolder("s")); // keeps the tree included when r goes
    // Gives the exclusion of a something to drop. The check that follows proves the entry existed,
    // so its absence later means it was removed.
    states->setScanState(asPath(folder(a + "/c")), kCompletelyScanned, false, false);
    ASSERT_EQ(entriesOf(*states).count(a + "/c"), 1u);

    states->exclude(asPath(folder(a)), false, true);
    Entries entries = entriesOf(*states);
    EXPECT_EQ(entries.count(a + "/c"), 0u);
    EXPECT_EQ(entries.at(a), kExcluded);
    // b is still included at this point, so r is flagged instead of excluded.
    EXPECT_EQ(entries.at(r), kNotScanned | kFlag);
    EXPECT_EQ(trigger.stops, std::vector<std::string>{a});

    // b was the last included child, so r itself becomes excluded and the entries below it go, as
    // they would give the same answer. The climb ends at the tree, where s is still included.
    states->exclude(asPath(folder(b)), false, false);
    entries = entriesOf(*states);
    EXPECT_EQ(entries.at(r), kExcluded) << "every child of the parent is excluded";
    EXPECT_EQ(entries.count(a), 0u) << "nothing is kept below an excluded folder";
    EXPECT_EQ(entries.at(tree()), kNotScanned | kFlag);
}

// "/" stands for the browse roots, the folders directly below it that the library shows.
TEST_F(ScanStatesRules, ExcludingTheTopExcludesEveryBrowseRootAndStopsItsScans)
{
    const std::string kit = makeFolder("Kit");
    include(kit);
    ASSERT_EQ(stateOf(kit), kNotScanned);
    states->exclude(asPath(folder("/")), false, false);
    // Without a stop the loop would check nothing and still pass.
    ASSERT_FALSE(trigger.stops.empty());
    for (const std::string& root : trigger.stops)
    {
        EXPECT_EQ(root.rfind('/'), 0u) << root << " lies directly below the top";
        EXPECT_EQ(stateOf(root), kExcluded) << root;
    }
    // Cuts at the second slash: "/home/x/tree/Kit" gives "/home", the browse root that holds the
    // tree.
    const std::string top = kit.substr(0, kit.find('/', 1));
    EXPECT_NE(std::ranges::find(trigger.stops, top), trigger.stops.end()) << top;
    EXPECT_EQ(stateOf(kit), kExcluded);
    EXPECT_EQ(stateOf("/"), kExcluded);
    // Joining a name to "/" with another slash would give "//home", an entry that a lookup for
    // "/home" could miss.
    for (const auto& [path, state] : entriesOf(*states))
        EXPECT_EQ(path.rfind("//", 0), std::string::npos) << path;
}

TEST_F(ScanStatesRules, RemoveForgetsTheFolderOrLeavesItForARescan)
{
    const std::string r = makeFolder("r");
    const std::string a = makeFolder("r/a");
    makeFolder("r/a/c");
    states->setScanState(asPath(folder(r)), kCompletelyScanned, false, false);
    // The three states differ, so the checks can tell a reset, a dropped entry and a fallback from
    // one another.
    states->setScanState(asPath(folder(a)), kPartiallyScanned, false, false);
    states->setScanState(asPath(folder(a + "/c")), kScanning, false, false);

    // With the last argument true the entry stays and goes back to not scanned, and what lies
    // below is dropped. With false, further on, the entry goes as well, so a reads the state of r.
    // The middle argument is false in both calls and leaves the databases alone.
    states->remove(asPath(folder(a)), false, true);
    Entries entries = entriesOf(*states);
    EXPECT_EQ(entries.at(a), kNotScanned);
    EXPECT_EQ(entries.count(a + "/c"), 0u);

    states->remove(asPath(folder(a)), false, false);
    EXPECT_EQ(entriesOf(*states).count(a), 0u);
    EXPECT_EQ(stateOf(a), kCompletelyScanned) << "the folder falls back to its ancestor";
}

TEST_F(ScanStatesRules, SettingThePresentStateTellsNobody)
{
    const std::string a = makeFolder("a");
    states->setScanState(asPath(folder(a)), kPartiallyScanned, true, false);
    EXPECT_EQ(observer->takeCalls().size(), 1u);
    const std::vector<uint8> before = listBytes(*states);
    // Differs from the first call in its last argument, which does not bring about a notice when
    // the state is unchanged.
    states->setScanState(asPath(folder(a)), kPartiallyScanned, true, true);
    EXPECT_TRUE(observer->takeCalls().empty());
    EXPECT_EQ(listBytes(*states), before);
}

// "a b", "a-b" and "a.x" continue the name "a" with characters that sort before '/'
// in plain text order; removal below "a" must take exactly "a" and "a/c".
TEST_F(ScanStatesRules, RemovalBelowAFolderTakesExactlyItsDescendants)
{
    // Space, '-' and '.' have lower codes than '/', so plain order gives a, "a b", a-b, a.x, a/c.
    // A removal that stops at the first name outside the folder would miss a/c, and one that
    // matches the bare prefix "a" would take the siblings too.
    const std::vector<std::string> kept = {makeFolder("r/a b"), makeFolder("r/a-b"), makeFolder("r/a.x")};
    const std::string a = makeFolder("r/a");
    const std::string c = makeFolder("r/a/c");
    for (const std::string& path : {a, kept[0], kept[1], kept[2], c})
        states->setScanState(asPath(folder(path)), kCompletelyScanned, false, false);

    states->remove(asPath(folder(a)), false, false);
    const Entries entries = entriesOf(*states);
    EXPECT_EQ(entries.count(a), 0u);
    EXPECT_EQ(entries.count(c), 0u);
    for (const std::string& sibling : kept)
        EXPECT_EQ(entries.count(sibling), 1u) << sibling;
}

TEST_F(ScanStatesRules, FoldersThatDifferOnlyInCaseShareOneEntry)
{
    const std::string upper = makeFolder("r/Drums");
    states->setScanState(asPath(folder(upper)), kCompletelyScanned, false, false);
    // Neither spelling was made on disk or set. The match ignores case for the entry itself and
    // also, on the next line, on the way up from a folder below it.
    EXPECT_EQ(stateOf(tree() + "/r/drums"), kCompletelyScanned);
    EXPECT_EQ(stateOf(tree() + "/r/DRUMS/kit"), kCompletelyScanned);
}

TEST_F(ScanStatesRules, ReadersAndWritersShareTheStatesSafely)
{
    const std::string r = makeFolder("r");
    for (int i = 0; i < 8; ++i)
        makeFolder("r/f" + std::to_string(i));
    include(r);

    // The readers use this and r by reference, so they have to be joined before the case ends.
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back(
            [&]
            {
                while (!stop.load())
                    for (int i = 0; i < 8; ++i)
                        EXPECT_NE(stateOf(r + "/f" + std::to_string(i)), kError);
            });
    // Even rounds set scanning and odd rounds completely scanned, so round 19, the last, leaves
    // each child complete.
    for (int round = 0; round < 20; ++round)
        for (int i = 0; i < 8; ++i)
        {
            const std::string child = r + "/f" + std::to_string(i);
            states->setScanState(asPath(folder(child)), round % 2 ? kCompletelyScanned : kScanning, true,
                                 false);
        }
    // Has to come before the joins, as the readers loop until they see it.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(stateOf(r), kCompletelyScanned) << "the last round completed every child";
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
