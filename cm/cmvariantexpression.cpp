#include "cm/cmvariantexpression.h"

#include "cm/charclass.h"
#include "cm/cmregularexpression.h"

#include <cstring>
#include <string>

namespace Quelmarsh
{

namespace
{

// The text form of a value; empty when it has none.
String textOf(const CmVariant& value)
{
    String text;
    value.getString(text);
    return text;
}

// By the byte: everything from 0x80 up belongs to words, whatever it encodes.
int32 byteClass(char8 c)
{
    const auto byte = static_cast<uint8>(c);
    return byte >= 0x80 ? kCharWord : classifyChar(byte);
}

} // namespace

CmVariant CmVariantOperation::evaluate(void* context) const
{
    CmVariant result;
    if (code == kNoOperation || !leftChild || !rightChild) return result;
    if (code == kConcatenate)
    {
        const CmVariant a = leftChild->evaluate(context);
        const CmVariant b = rightChild->evaluate(context);
        String text(u"");
        text.append(textOf(a)).append(textOf(b));
        result.setString16(text.text16(), true);
        return result;
    }
    if (code == kMatch)
    {
        // The pattern first, then the subject; both through their text form, so that
        // literals and numbers match too.
        String pattern = textOf(rightChild->evaluate(context));
        CmRegularExpression expression(pattern.text16(), false);
        String subject = textOf(leftChild->evaluate(context));
        result.setInt(expression.match(subject.text16()) ? 1 : 0);
        return result;
    }
    return FOperationNode<CmVariant>::evaluate(context);
}

int32 CmVariantExprParser::operatorCode(const char8* token)
{
    if (token && std::strcmp(token, "=~") == 0) return kMatch;
    if (token && std::strcmp(token, ".") == 0) return kConcatenate;
    return baseOperatorCode(token);
}

FExpressionNode<CmVariant>* CmVariantExprParser::newDataNode(const char8* token)
{
    CmVariant value;
    value.setString8(token ? token : "", true);
    return new FDataNode<CmVariant>(value);
}

FExpressionNode<CmVariant>* CmVariantExprParser::parse(const char8*& cursor)
{
    if (!cursor) return nullptr;
    return parseGroup(cursor, 0);
}

FExpressionNode<CmVariant>* CmVariantExprParser::parseGroup(const char8*& cursor, int32 depth)
{
    std::string token;
    bool inQuote = false;
    char8 previous = 0;
    int32 previousClass = kCharSpace;
    // While an operation is pending it holds the tree built so far as its left child.
    std::unique_ptr<FExpressionNode<CmVariant>> root;
    std::unique_ptr<FOperationNode<CmVariant>> pending;

    // An operand completes a pending operation, which then is the tree so far.
    auto addOperand = [&](FExpressionNode<CmVariant>* operand)
    {
        if (!root && !pending)
            root.reset(operand);
        else if (pending)
        {
            pending->setRight(operand);
            root = std::move(pending);
        }
        else
            delete operand; // two operands in a row keep the first
    };
    auto completeToken = [&]
    {
        if (root && !pending)
        {
            pending.reset(newOperation(operatorCode(token.c_str())));
            pending->setLeft(root.release());
        }
        else
            addOperand(newDataNode(token.c_str()));
        token.clear();
    };

    for (;;)
    {
        const char8 c = *cursor;
        if (c != 0) ++cursor;
        const int32 charClass = inQuote ? kCharWord : byteClass(c);
        if (charClass == kCharOpen)
        {
            if (depth + 1 >= kMaxDepth)
                cursor += std::strlen(cursor);
            else if (FExpressionNode<CmVariant>* group = parseGroup(cursor, depth + 1))
                addOperand(group);
            previousClass = kCharSpace;
            if (*cursor == 0) break;
            continue;
        }
        // The end of the text completes the last token even when it is made of
        // operator characters, which share the NUL's class: "a +" is a pending "+".
        if ((charClass != previousClass || c == 0) && !token.empty()) completeToken();
        if (c == 0 || charClass == kCharClose) break;
        if (charClass != kCharSpace)
        {
            if (c == '"' && previous != '\\')
                inQuote = !inQuote;
            else
                token += c;
        }
        previousClass = charClass;
        previous = c;
    }
    if (pending) return pending.release();
    return root.release();
}

} // namespace Quelmarsh
