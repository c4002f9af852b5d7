/*
 * Checks the named tree nodes, their category and type variants, and the trees built from them. A
 * parent takes over the reference of a child it accepts, sets the child's parent pointer and
 * releases the child when it goes, so the tests own roots through Ref and handle added children as
 * raw pointers. Node values travel through FAttributes, either directly or by way of the binary
 * archive, and come back as the same node classes. The tree tests merge one tree into another or
 * copy structure below matching top-level names, then compare the outcome as text.
 */
#include "cm/cmarray.h"
#include "cm/cmstring.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fbinarchive.h"
#include "framework/streams/fmemorystream.h"
#include "media/model/server/mediatreenodes.h"
#include "media/model/server/unode.h"
#include "media/model/server/utree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using QmMedia::CategoryNode;
using QmMedia::TypeNode;

// Drops one reference instead of deleting, so a Ref can hold a counted object that others hold
// too.
struct Releaser
{
    void operator()(CmObject* object) const { object->release(); }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

std::string text(const String& value)
{
    String copy(value);
    // 65001 is the UTF-8 code page. Converting a copy leaves the caller's string alone and lets
    // wide and narrow names be compared as the same bytes.
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// The caller receives the creation reference, which passes on to a parent once that accepts the
// node.
UNode* node(const char8* name)
{
    return new UNode(String(name), nullptr);
}

// The names of the children, in order.
std::vector<std::string> childNames(const UNode& parent)
{
    std::vector<std::string> names;
    for (int32 i = 0; i < parent.getChildCount(); ++i)
        names.push_back(text(parent.getChild(i)->getName()));
    return names;
}

// root / A / B, plus a childless C beside A.
struct SmallTree
{
    // The member initializers run before this body, so all four nodes exist here. Only root needs
    // an owner, as the others are released through their parents.
    SmallTree()
    {
        root->addChild(a);
        a->addChild(b);
        root->addChild(c);
    }
    Ref<UNode> root{node("Root")};
    UNode* a = node("A");
    UNode* b = node("B");
    UNode* c = node("C");
};

TEST(UNode, RestoresChildrenOnceAndStopsAtTheFirstOtherObject)
{
    Ref<UNode> child(node("Kept"));
    Ref<UNode> afterStop(node("NeverRead"));
    Ref<CmString> stranger(new CmString);
    FAttributes list;
    list.setText8("String", "Parent");
    // Kept is listed twice but becomes a child once. The CmString is not a node and ends the
    // reading of objects, so NeverRead stays out, while the separate list of names still adds
    // Named as a plain node.
    list.addToObjectList("Children", child.get(), false);
    list.addToObjectList("Children", child.get(), false);
    list.addToObjectList("Children", stranger.get(), false);
    list.addToObjectList("Children", afterStop.get(), false);
    list.appendText8("ChildrenNames", "Named");

    Ref<UNode> restored(new UNode);
    ASSERT_TRUE(restored->restoreAttributes(&list));
    EXPECT_EQ(text(restored->getName()), "Parent");
    EXPECT_EQ(childNames(*restored), (std::vector<std::string>{"Kept", "Named"}));
    EXPECT_EQ(restored->getChild(0), child.get());
    EXPECT_EQ(child->getParent(), restored.get());
    EXPECT_STREQ(restored->getChild(1)->isA(), "UNode");
    EXPECT_EQ(restored->getChild(1)->getParent(), restored.get());
    // The list's own reference, the test's and the parent's.
    EXPECT_EQ(child->getRefCount(), 2);
    restored.reset();
    // The parent gave back its reference when it went, and the test's own is left.
    EXPECT_EQ(child->getRefCount(), 1);
}

TEST(UNode, MediaNodesKeepTheirValues)
{
    EXPECT_EQ(CategoryNode().getColorIndex(), 0);
    FAttributes bare;
    bare.setText8("String", "Bass");
    CategoryNode category;
    ASSERT_TRUE(category.restoreAttributes(&bare));
    // A list without a colour index does not leave the value as it was: it becomes -1, which
    // differs from the 0 of a new category.
    EXPECT_EQ(category.getColorIndex(), -1);
    EXPECT_EQ(text(category.getName()), "Bass");

    TypeNode type("Organ", nullptr, 300, 257);
    // 300 does not survive as given: 300 - 256 leaves 44. The same reduction applies when the
    // value is restored from attributes below.
    EXPECT_EQ(type.getGmProgram(), 44);
    EXPECT_TRUE(type.isTransposeLocked());
    FAttributes program;
    program.setInt("gmPrg", 300);
    TypeNode restored("Old", nullptr, 7, 1);
    ASSERT_TRUE(restored.restoreAttributes(&program));
    EXPECT_EQ(restored.getGmProgram(), 44);
    // The list has no entry for the lock, so the lock set by the constructor is cleared rather
    // than kept.
    EXPECT_FALSE(restored.isTransposeLocked());

    // The type check accepts the node's own base classes but not a sibling class.
    EXPECT_TRUE(type.isTypeOf("UNode"));
    EXPECT_TRUE(type.isTypeOf("FObject"));
    EXPECT_FALSE(type.isTypeOf("CategoryNode"));

    // Names compare with letter case.
    UNode lower(String("pad"), nullptr);
    UNode upper(String("Pad"), nullptr);
    UNode same(String(u"pad"), nullptr);
    EXPECT_FALSE(lower.isEqualName(&upper));
    // Names match across text widths; only their characters count.
    EXPECT_TRUE(lower.isEqualName(&same));
}

TEST(UNode, TravelsThroughTheBinaryAttributeArchive)
{
    Ref<UNode> root(node("Root"));
    auto* drums = new CategoryNode("Drums", nullptr, 3);
    drums->addChild(new TypeNode("Kick", nullptr, 36, 1));
    drums->addChild(node("Loops"));
    root->addChild(drums);
    root->addChild(new TypeNode("Piano", nullptr, 1, 0));

    FMemoryStream stream;
    {
        // The attributes and the writer end with this block, so reading back depends on the
        // stream's bytes and not on them.
        FAttributes stored;
        ASSERT_TRUE(root->storeAttributes(&stored));
        FBinArchive writer(&stream, FBinArchive::kWriting);
        ASSERT_TRUE(writer.write(stored));
    }
    // A second stream over the written bytes reads them from the start. The first one stays in
    // scope, since its data is in use here.
    FMemoryStream input(const_cast<uint8*>(stream.getData()), stream.getSize());
    FAttributes read;
    FBinArchive reader(&input, FBinArchive::kReading);
    ASSERT_TRUE(reader.read(read));
    Ref<UNode> copy(new UNode);
    ASSERT_TRUE(copy->restoreAttributes(&read));

    EXPECT_EQ(text(copy->getName()), "Root");
    // This stops the test if children are missing, because the lines below dereference them.
    ASSERT_EQ(childNames(*copy), (std::vector<std::string>{"Drums", "Piano"}));
    auto* drumsCopy = copy->getChild(0);
    EXPECT_STREQ(drumsCopy->isA(), "CategoryNode");
    EXPECT_EQ(static_cast<CategoryNode*>(drumsCopy)->getColorIndex(), 3);
    // Parent pointers must lead into the new tree, at this level and at the one below.
    EXPECT_EQ(drumsCopy->getParent(), copy.get());
    ASSERT_EQ(childNames(*drumsCopy), (std::vector<std::string>{"Kick", "Loops"}));
    EXPECT_STREQ(drumsCopy->getChild(0)->isA(), "TypeNode");
    EXPECT_EQ(static_cast<TypeNode*>(drumsCopy->getChild(0))->getGmProgram(), 36);
    EXPECT_TRUE(static_cast<TypeNode*>(drumsCopy->getChild(0))->isTransposeLocked());
    EXPECT_EQ(drumsCopy->getChild(0)->getParent(), drumsCopy);
    EXPECT_STREQ(drumsCopy->getChild(1)->isA(), "UNode");
    EXPECT_STREQ(copy->getChild(1)->isA(), "TypeNode");
}

TEST(UNode, PathTextsNameTheNodesBelowTheTop)
{
    SmallTree tree;
    String path;
    // With no stop node the walk goes up to the top, whose own name is left out. With one, as in
    // the next call, the path starts just below it.
    ASSERT_TRUE(tree.b->getPathText(path, nullptr));
    EXPECT_EQ(text(path), "A\\B");
    EXPECT_TRUE(path.isWideString());
    tree.b->getPathText(path, tree.a);
    EXPECT_EQ(text(path), "B");
    // path still holds B from the call before, so the empty result also shows that old text is
    // replaced.
    tree.root->getPathText(path, nullptr);
    EXPECT_EQ(text(path), "");

    EXPECT_EQ(tree.root->findDescendant(String("A\\B"), false), tree.b);
    EXPECT_EQ(tree.root->findDescendant(String(u"A\\B"), true), tree.b);
    EXPECT_EQ(tree.root->findDescendant(String("C"), false), tree.c);
    // For an empty path the flag decides: true returns the start node itself, false returns null.
    EXPECT_EQ(tree.root->findDescendant(String(""), true), tree.root.get());
    EXPECT_EQ(tree.root->findDescendant(String(""), false), nullptr);
    EXPECT_EQ(tree.root->findDescendant(String("A\\X"), true), nullptr);
    EXPECT_EQ(tree.root->findDescendant(String("X\\B"), true), nullptr);
    // A trailing separator is not ignored, so this does not find A.
    EXPECT_EQ(tree.root->findDescendant(String("A\\"), true), nullptr);
    EXPECT_EQ(tree.root->findDescendant(String("a\\b"), true), nullptr);
}

TEST(UNode, CountsLeavesAndEditsItsChildren)
{
    Ref<UNode> parent(node("P"));
    // A node that has had no children counts as a leaf itself, but after removeAllChildren the
    // count is 0. getChildCount gives 0 in both states and cannot tell them apart.
    EXPECT_EQ(parent->countLeaves(), 1);
    EXPECT_EQ(parent->getChildCount(), 0);
    EXPECT_EQ(parent->getChild(0), nullptr);
    EXPECT_EQ(parent->getChild(-1), nullptr);
    for (const char8* name : {"x", "y", "z"})
        parent->addChild(node(name));
    EXPECT_EQ(parent->countLeaves(), 3);
    parent->removeAllChildren();
    EXPECT_EQ(parent->countLeaves(), 0);
    EXPECT_EQ(parent->getChildCount(), 0);

    UNode* first = node("first");
    UNode* second = node("second");
    // Index -1 appends. An index past the end, such as 5 with two children, is refused and leaves
    // the node without a parent and still owned by the caller.
    ASSERT_TRUE(parent->insertChild(first, -1));
    ASSERT_TRUE(parent->insertChild(second, -1));
    Ref<UNode> late(node("late"));
    EXPECT_FALSE(parent->insertChild(late.get(), 5));
    EXPECT_EQ(late->getParent(), nullptr);
    EXPECT_FALSE(parent->insertChild(nullptr, 0));
    EXPECT_EQ(childNames(*parent), (std::vector<std::string>{"first", "second"}));
    // This release belongs to unique_ptr: it gives up the pointer without dropping the reference,
    // which the parent takes over.
    ASSERT_TRUE(parent->insertChild(late.release(), 0));
    EXPECT_EQ(childNames(*parent), (std::vector<std::string>{"late", "first", "second"}));

    // Adding a node that is already a child answers true but makes no second entry.
    EXPECT_TRUE(parent->addChild(first));
    EXPECT_EQ(parent->getChildCount(), 3);
    EXPECT_FALSE(parent->addChild(nullptr));
    EXPECT_EQ(second->indexInParent(), 2);
    EXPECT_EQ(parent->indexOfChild(first), 1);
    EXPECT_TRUE(parent->hasChild(String("second")));
    EXPECT_FALSE(parent->hasChild(String("Second")));
    EXPECT_TRUE(parent->isAncestorOf(second));
    // A node does not count as its own ancestor.
    EXPECT_FALSE(parent->isAncestorOf(parent.get()));

    ASSERT_TRUE(parent->removeChild(second));
    Ref<UNode> taken(second); // the list's reference came with it
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_EQ(second->indexInParent(), -1);
    EXPECT_FALSE(parent->removeChild(second));
    EXPECT_EQ(parent->indexOfChild(second), -1);
}

TEST(UNode, ACloneCopiesValuesButNoChildren)
{
    SmallTree tree;
    auto* category = new CategoryNode("Keys", nullptr, 9);
    category->addChild(node("Rhodes"));
    tree.root->addChild(category);

    Ref<CategoryNode> copy(category->clone());
    EXPECT_STREQ(copy->isA(), "CategoryNode");
    EXPECT_EQ(text(copy->getName()), "Keys");
    // The clone points to the original's parent although it was not added there.
    EXPECT_EQ(copy->getParent(), tree.root.get());
    EXPECT_EQ(copy->getColorIndex(), 9);
    EXPECT_EQ(copy->getChildCount(), 0);
    EXPECT_EQ(category->getChildCount(), 1);
    // Both go without a child freed twice (the address checker would tell).
    copy.reset();
    EXPECT_EQ(text(category->getChild(0)->getName()), "Rhodes");

    Ref<UNode> plain(tree.a->clone());
    EXPECT_STREQ(plain->isA(), "UNode");
    EXPECT_EQ(plain->getChildCount(), 0);
}

TEST(UNode, CollectsNodesAfterTheirDescendants)
{
    SmallTree tree;
    const auto collect = [&](bool recursive, bool self, bool subLevel)
    {
        CmArray found;
        tree.root->collectNodes(found, recursive, self, subLevel);
        std::vector<std::string> names;
        for (int32 i = 0; i < found.getCount(); ++i)
            names.push_back(text(static_cast<UNode*>(found.at(i))->getName()));
        return names;
    };
    // The start node comes first when it is included. Below it each node follows its descendants,
    // so B stands before A.
    EXPECT_EQ(collect(true, true, false), (std::vector<std::string>{"Root", "B", "A", "C"}));
    EXPECT_EQ(collect(false, false, false), (std::vector<std::string>{"A", "C"}));
    // With the last flag set, a node appears both before and after its descendants. A encloses the
    // pair of B, and the childless C appears twice in a row.
    EXPECT_EQ(collect(true, false, true), (std::vector<std::string>{"A", "B", "B", "A", "C", "C"}));
}

// A tree class with a root of its own, which UTree itself lacks.
class RootedTree : public UTree
{
public:
    RootedTree() : root(node("Root")) {}
    ~RootedTree() override { root->release(); }
    // The merging and structure code inherited from UTree knows nothing of the root member and
    // reaches the nodes through this override.
    UNode* getRoot() const override { return root; }
    UNode* root;
};

// Writes a leaf as its bare name and puts children in brackets behind their parent, as in
// Root(A(A1),B(B0)), so one comparison covers names, order and nesting.
std::string shape(const UNode& node)
{
    std::string out = text(node.getName());
    if (node.getChildCount() == 0) return out;
    out += "(";
    for (int32 i = 0; i < node.getChildCount(); ++i)
        out += (i ? "," : "") + shape(*node.getChild(i));
    return out + ")";
}

TEST(UTree, MergingAddsOnlyTheMissingNames)
{
    Ref<RootedTree> source(new RootedTree);
    UNode* a = node("A");
    a->addChild(node("A1"));
    source->root->addChild(a);
    source->root->addChild(node("B"));
    Ref<RootedTree> target(new RootedTree);
    UNode* kept = node("B");
    kept->addChild(node("B0"));
    target->root->addChild(kept);

    // A is missing in the target and arrives with its subtree at its source position 0, ahead of
    // B. The existing B keeps its own child B0.
    EXPECT_TRUE(source->mergeInto(*target));
    EXPECT_EQ(shape(*target->root), "Root(A(A1),B(B0))");
    EXPECT_EQ(target->root->getChild(0)->getParent(), target->root);
    EXPECT_EQ(target->root->getChild(0)->getChild(0)->getParent(), target->root->getChild(0));
    // A second merge finds the names present and adds nothing.
    EXPECT_TRUE(source->mergeInto(*target));
    EXPECT_EQ(shape(*target->root), "Root(A(A1),B(B0))");

    // A tree without a root changes nothing and still answers true.
    Ref<UTree> bare(new UTree);
    EXPECT_TRUE(bare->mergeInto(*target));
    EXPECT_TRUE(source->mergeInto(*bare));
    EXPECT_EQ(bare->getRoot(), nullptr);
    Ref<UTree> cloned(bare->clone());
    EXPECT_STREQ(cloned->isA(), "UTree");
}

TEST(UTree, AMergedNameBeyondTheTargetsEndIsAppended)
{
    // Two source children share a name, so the third one's index lies beyond the
    // target's children.
    Ref<RootedTree> source(new RootedTree);
    for (const char8* name : {"A", "A", "C"})
        source->root->addChild(node(name));
    source->root->getChild(2)->addChild(node("C1"));
    Ref<RootedTree> target(new RootedTree);

    // The first A goes in at 0 and the second finds that name taken. C has source index 2 while
    // the target has one child, so it lands at index 1, together with C1.
    EXPECT_TRUE(source->mergeInto(*target));
    EXPECT_EQ(shape(*target->root), "Root(A,C(C1))");
    EXPECT_EQ(target->root->getChild(1)->getParent(), target->root);
}

TEST(UTree, AppliesAStructureWhoseTopLevelMatches)
{
    const auto tree = [](std::initializer_list<const char8*> names)
    {
        auto* made = new RootedTree;
        for (const char8* name : names)
            made->root->addChild(node(name));
        return Ref<RootedTree>(made);
    };
    Ref<RootedTree> source = tree({"Keys", "Pads"});
    source->root->getChild(0)->addChild(node("Piano"));
    source->root->getChild(1)->addChild(node("Warm"));

    // Two top-level names against one do not match, whether paired by position (true) or by name
    // (false). The temporary tree lives until the end of the full expression, which covers the
    // call.
    EXPECT_FALSE(source->applyStructure(*tree({"Keys"}), true, 0));
    EXPECT_FALSE(source->applyStructure(*tree({"Keys"}), false, 0));

    Ref<RootedTree> byPosition = tree({"KEYS", "pads"});
    EXPECT_FALSE(source->applyStructure(*byPosition, true, ConstString::kCaseSensitive));
    EXPECT_TRUE(source->applyStructure(*byPosition, true, ConstString::kCaseInsensitive));
    // The target keeps its own spelling of the top-level names and gains only what lies below
    // them.
    EXPECT_EQ(shape(*byPosition->root), "Root(KEYS(Piano),pads(Warm))");

    // By name the pairs are found with letter case, whatever the mode.
    Ref<RootedTree> byName = tree({"Pads", "Keys"});
    // Keys already has a Piano here, so a plain append would show up as a second one.
    byName->root->getChild(1)->addChild(node("Piano"));
    EXPECT_TRUE(source->applyStructure(*byName, false, ConstString::kCaseInsensitive));
    EXPECT_EQ(shape(*byName->root), "Root(Pads(Warm),Keys(Piano))");
    // The names differ only in case, yet pairing by name fails even in the case-insensitive mode.
    EXPECT_FALSE(source->applyStructure(*tree({"keys", "pads"}), false, ConstString::kCaseInsensitive));
}

} // namespace
} // namespace Quelmarsh
