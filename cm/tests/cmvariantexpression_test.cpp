/*
 * Parses short expression texts, evaluates the trees and compares the answers as text, then
 * inspects single trees for shape, ownership, cloning and visiting. The helpers chain: evaluated
 * calls parse, evaluates the tree with a null argument and turns the answer into text through
 * textOf, while nodeText prints one node without evaluating it. Unique pointers own the trees,
 * which outlive the parser that built them. The last test checks character classification on its
 * own, without a parser.
 */
#include "cm/cmvariantexpression.h"

#include "cm/charclass.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Quelmarsh
{
namespace
{

using Node = FExpressionNode<CmVariant>;

// The parser moves the pointer it is given along the text; here that is this function's own copy,
// so the caller's pointer stays put.
std::unique_ptr<Node> parse(const char8* text)
{
    CmVariantExprParser parser;
    return std::unique_ptr<Node>(parser.parse(text));
}

std::string textOf(const CmVariant& value)
{
    String text;
    value.getString(text);
    return text.text8();
}

std::string nodeText(const Node* node)
{
    String text(u"");
    node->toString(text);
    return text.text8();
}

// The marker "<null>" means no tree was built, as for ")". An empty answer means a tree exists but
// evaluates to nothing, as for "1 + 2 ==".
std::string evaluated(const char8* text)
{
    auto root = parse(text);
    if (!root) return "<null>";
    return textOf(root->evaluate(nullptr));
}

// Operators apply in reading order: "10 - 4 / 2" is (10 - 4) / 2 = 3, not 8. Arithmetic answers
// print with two decimals, comparisons as 1 or 0.
TEST(CmVariantExpression, EvaluatesLeftToRightWithoutPrecedence)
{
    struct Case
    {
        const char8* text;
        const char8* result;
    };
    // Literals keep their text until arithmetic needs a number, so "10 > 9" compares '1' with '9'
    // and fails, and "1.5 . x" joins to "1.5x" rather than "1.50x". A dot is an operator only when
    // it stands alone; inside "a.b" it belongs to the word. The word abc counts as false in the
    // logical rows.
    const Case cases[] = {
        {"1 + 2 * 3", "9.00"},
        {"1 + (2 * 3)", "7.00"},
        {"[1 + 2] * {3 - 1}", "6.00"},
        {"(1 + 2", "3.00"}, // a missing close bracket ends at the end
        {"7 / 0", "0.00"},
        {"10 - 4 / 2", "3.00"},
        {"3 > 2", "1"},
        {"10 > 9", "0"}, // literals compare as texts
        {"9 < 10", "0"},
        {"2 == 2.0", "0"},
        {"2 == 2", "1"},
        {"a != b", "1"},
        {"1 && 0", "0"},
        {"abc || 1", "1"},
        {"abc && 1", "0"},
        {"a . b", "ab"},
        {"a.b", "a.b"},
        {"1.5 . x", "1.5x"},
        {"\"a b\" . c", "a bc"},
        {"ab\"c d\"", "abc d"},
        {"x == \"1 + 2\"", "0"},
        {"\"1 + 2\" == \"1 + 2\"", "1"},
        {"a\\\"b", "a\\\"b"}, // an escaped quote is plain, the backslash stays
        {"x == \"open", "0"}, // an open quote runs to the end
        {"1 + 2 ==", ""},
        {"abc =~ \"b*\"", "0"},
        {"ABC =~ \"a*\"", "1"},
        {"song.wav =~ \"*.WAV\"", "1"},
        {"song.wav =~ *.WAV", ""},  // unquoted, the star is an operator of its own
        {"(1 + 1) =~ \"2*\"", "1"}, // numbers match by their text
        {"1 ) + 2", "1"},           // a close bracket ends the whole expression
        {"", "<null>"},
        {")", "<null>"},
        {"   ", "<null>"},
    };
    // EXPECT_EQ does not stop the loop, so one run reports each failing row, labelled with its
    // expression.
    for (const Case& c : cases)
        EXPECT_EQ(evaluated(c.text), c.result) << c.text;
}

// Position decides a token's role: the first is the left operand, the second stands where an
// operator belongs, the third is the right operand. A second token with no known code still yields
// an operation node, one that evaluates to nothing.
TEST(CmVariantExpression, OperatorRunsAndMissingOperandsEvaluateToNothing)
{
    auto unknown = parse("a >= b");
    ASSERT_NE(unknown, nullptr);
    // The cast is unchecked, so it relies on the root being an operation node; the null assertion
    // before it guards the access.
    EXPECT_EQ(static_cast<FOperationNode<CmVariant>*>(unknown.get())->getCode(), kNoOperation);
    EXPECT_EQ(unknown->evaluate(nullptr).getType(), CmVariant::kEmpty);

    auto pendingOperator = parse("a +");
    ASSERT_NE(pendingOperator, nullptr);
    EXPECT_EQ(pendingOperator->right(), nullptr);
    EXPECT_EQ(pendingOperator->evaluate(nullptr).getType(), CmVariant::kEmpty);

    // Here b takes the operator's place, which is why the right operand is c.
    auto threeWords = parse("a b c");
    ASSERT_NE(threeWords, nullptr);
    EXPECT_EQ(static_cast<FOperationNode<CmVariant>*>(threeWords.get())->getCode(), kNoOperation);
    EXPECT_EQ(nodeText(threeWords->left()), "a");
    EXPECT_EQ(nodeText(threeWords->right()), "c");

    auto twoWords = parse("a b");
    ASSERT_NE(twoWords, nullptr);
    EXPECT_EQ(nodeText(twoWords->left()), "a");
    EXPECT_EQ(twoWords->right(), nullptr);

    // There is no unary minus: the sign becomes the left operand as plain text.
    auto leadingOperator = parse("- 5");
    ASSERT_NE(leadingOperator, nullptr);
    EXPECT_EQ(nodeText(leadingOperator->left()), "-");
}

// A token ends where the byte class changes, so spaces are needed only between neighbours of the
// same class. The literals with \xA0 are split because a hex escape swallows every hex digit after
// it, and b is one.
TEST(CmVariantExpression, TokensAreRunsOfOneByteClass)
{
    // A no-break space in Latin-1 is a word byte, not white space.
    auto word = parse("a\xA0"
                      "b");
    ASSERT_NE(word, nullptr);
    // A lone word becomes the root itself, a leaf without children.
    ASSERT_EQ(word->left(), nullptr);
    const CmVariant value = word->evaluate(nullptr);
    ASSERT_NE(value.getString8(), nullptr);
    EXPECT_EQ(std::string(value.getString8()), "a\xA0"
                                               "b");

    auto root = parse("a==b");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(nodeText(root.get()), "==");
    EXPECT_EQ(nodeText(root->left()), "a");
    EXPECT_EQ(nodeText(root->right()), "b");
    EXPECT_EQ(nodeText(parse("a . b").get()), "") << "codes above 10 have no text";

    // After the bracketed group the parser must go on through c, leaving the cursor on the
    // terminating NUL. The caller owns the returned tree, so it is deleted at once; only the
    // cursor matters here.
    const char8* text = "(a + b) c";
    const char8* cursor = text;
    CmVariantExprParser parser;
    delete parser.parse(cursor);
    EXPECT_EQ(*cursor, 0) << "the whole text is consumed";
}

TEST(CmVariantExpression, DataNodesHoldOwnedLiterals)
{
    CmVariantExprParser parser;
    std::unique_ptr<Node> literal(parser.newDataNode("abc"));
    const CmVariant value = literal->evaluate(nullptr);
    // The type is a set of flags, so a check for the string kind alone would fail on a value that
    // also carries the owner flag.
    EXPECT_EQ(value.getType(), CmVariant::kString8 | CmVariant::kOwner);
    EXPECT_EQ(parser.operatorCode("=~"), kMatch);
    EXPECT_EQ(parser.operatorCode("."), kConcatenate);
    EXPECT_EQ(parser.operatorCode("||"), kOr);
    EXPECT_EQ(parser.operatorCode("=="), kEqual);
    EXPECT_EQ(parser.operatorCode(">="), kNoOperation);
}

// Worked through: 1 + 2 = 3, times 4 = 12.00, joined with x gives "12.00x".
TEST(CmVariantExpression, ClonesEvaluateAlikeAndVisitorsSeeEveryNode)
{
    auto root = parse("(1 + 2) * 4 . x");
    ASSERT_NE(root, nullptr);
    std::unique_ptr<Node> copy(root->clone());
    EXPECT_EQ(textOf(copy->evaluate(nullptr)), textOf(root->evaluate(nullptr)));
    EXPECT_EQ(textOf(copy->evaluate(nullptr)), "12.00x");
    // Different child addresses show that the clone copies the subtree instead of sharing it.
    EXPECT_NE(copy->left(), root->left());

    // Returns the number of leaves below a node and counts operations through arg. The four leaves
    // are 1, 2, 4 and x; the three operations are +, * and the dot. Children are tested for null
    // because an operation may lack an operand.
    struct Counter : FExpressionVisitor<CmVariant>
    {
        int32 visitOperation(FOperationNode<CmVariant>* node, void* arg) override
        {
            ++*static_cast<int*>(arg);
            return (node->left() ? node->left()->accept(*this, arg) : 0) +
                   (node->right() ? node->right()->accept(*this, arg) : 0);
        }
        int32 visitData(FDataNode<CmVariant>*, void*) override { return 1; }
    } counter;
    int operations = 0;
    EXPECT_EQ(root->accept(counter, &operations), 4);
    EXPECT_EQ(operations, 3);
}

// Changing three to 4 after the node is built must not alter the answer. Integer 3 equals float
// 3.0 here because both are real numbers, whereas the parsed "2 == 2.0" compares texts and gives
// 0.
TEST(CmVariantExpression, NodesBuiltFromValuesHoldCopies)
{
    CmVariant three, threePointZero;
    three.setInt(3);
    threePointZero.setFloat(3.0);
    CmVariantOperation equal(three, kEqual, threePointZero);
    three.setInt(4);
    EXPECT_EQ(equal.evaluate(nullptr).getInt(), 1);

    // Without a code the plain node answers integer 0, the variant node nothing.
    FOperationNode<CmVariant> plain(three, kNoOperation, three);
    EXPECT_EQ(plain.evaluate(nullptr).getType(), CmVariant::kInteger);
    CmVariantOperation variantNode(three, kNoOperation, three);
    EXPECT_EQ(variantNode.evaluate(nullptr).getType(), CmVariant::kEmpty);
}

// Missing close brackets are not what makes this null, since "(1 + 2" parses; the nesting depth
// is. Ten levels must still work, so a depth limit has to stay above that.
TEST(CmVariantExpression, DeepBracketsAreCutOffInsteadOfOverflowing)
{
    std::string text(100000, '(');
    text += "1";
    auto root = parse(text.c_str());
    EXPECT_EQ(root, nullptr);
    std::string nested = std::string(10, '(') + "1 + 2" + std::string(10, ')');
    EXPECT_EQ(evaluated(nested.c_str()), "3.00");
}

// Whatever is no space, bracket or operator falls to the word class, even 0x110000, which lies
// beyond Unicode. Code 0x00A0 is a space here, although the parser takes the byte A0 as part of a
// word.
TEST(CharClass, ClassifiesCharacters)
{
    struct Case
    {
        uint32 c;
        int32 charClass;
    };
    const Case cases[] = {
        {' ', kCharSpace},     {'\t', kCharSpace},   {'\v', kCharSpace}, {0x00A0, kCharSpace},
        {0x3000, kCharSpace},  {0x2028, kCharSpace}, {0x1C, kCharWord},  {'(', kCharOpen},
        {'{', kCharOpen},      {']', kCharClose},    {0, kCharOperator}, {'~', kCharOperator},
        {'|', kCharOperator},  {'.', kCharWord},     {'"', kCharWord},   {0x00E9, kCharWord},
        {0x110000, kCharWord},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyChar(c.c), c.charClass) << std::hex << c.c;
}

} // namespace
} // namespace Quelmarsh
