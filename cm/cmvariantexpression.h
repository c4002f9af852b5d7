#pragma once

#include "cm/cmvariant.h"
#include "cm/fexpression.h"

namespace Quelmarsh
{

// The operation node the variant parser makes. Beyond the codes 1-10 it matches
// ("=~": the left operand's text against the right operand's text as a wildcard
// pattern without regard to case, integer 1 or 0) and concatenates (".": the two
// texts as one owned UTF-16 text; an operand without a text adds nothing). Code 0 or
// a missing child evaluates to an empty variant.
class CmVariantOperation : public FOperationNode<CmVariant>
{
public:
    using FOperationNode<CmVariant>::FOperationNode;

    CmVariant evaluate(void* context) const override;
    CmVariantOperation* clone() const override
    {
        auto* copy = new CmVariantOperation(code);
        copyChildrenTo(*copy);
        return copy;
    }
};

// Reads a one-line text into a tree of CmVariantOperations and data nodes holding
// owned 8-bit literals. There is no precedence: each operator takes the whole tree
// built so far as its left operand ("a + b * c" is "(a + b) * c"); brackets of any
// kind group, and any close bracket ends the innermost group (at the outer level the
// whole expression). Tokens are runs of one character class, taken by the byte
// (bytes from 0x80 up are word characters, white space is the C set only), so
// operators must not touch word characters and "." must stand apart. Quotes make
// anything a word; a backslash before a quote makes it plain. No syntax errors: an
// unknown operator is code 0, a missing operand a missing child. Groups nest at most
// kMaxDepth deep; an open bracket beyond that ends the expression.
class CmVariantExprParser : public FExpressionParser<CmVariant>
{
public:
    static constexpr int32 kMaxDepth = 256;

    FExpressionNode<CmVariant>* parse(const char8*& cursor) override;
    // The whole token, exactly: "+" ... "||", "=~" and "."; 0 for any other.
    int32 operatorCode(const char8* token) override;
    FExpressionNode<CmVariant>* newDataNode(const char8* token) override;
    CmVariantOperation* newOperation(int32 code) override { return new CmVariantOperation(code); }

private:
    FExpressionNode<CmVariant>* parseGroup(const char8*& cursor, int32 depth);
};

} // namespace Quelmarsh
