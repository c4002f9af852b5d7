#pragma once

#include "base/fstring.h"

#include <memory>

namespace Quelmarsh
{

// Expression trees over a value type T: operation nodes with up to two children and
// data nodes holding a value. A node owns its children; whoever holds the root owns
// the tree. T needs: copy construction (a deep copy), setInt, setFloat, getInt,
// getFloat, equals, compareValue and getString.

enum ExpressionOperator : int32
{
    kNoOperation = 0,
    kAdd = 1,
    kSubtract = 2,
    kMultiply = 3,
    kDivide = 4,
    kGreater = 5,
    kLess = 6,
    kEqual = 7,
    kNotEqual = 8,
    kAnd = 9,
    kOr = 10,
    kMatch = 11,
    kConcatenate = 12,
};

template <class T>
class FOperationNode;
template <class T>
class FDataNode;

template <class T>
class FExpressionVisitor
{
public:
    virtual ~FExpressionVisitor() = default;
    virtual int32 visitOperation(FOperationNode<T>* node, void* arg) = 0;
    virtual int32 visitData(FDataNode<T>* node, void* arg) = 0;
};

template <class T>
class FExpressionNode
{
public:
    virtual ~FExpressionNode() = default;
    // The context is handed unchanged to the children.
    virtual T evaluate(void* context) const = 0;
    // The node's own text.
    virtual void toString(String& out) const = 0;
    // A deep copy, owned by the caller.
    virtual FExpressionNode* clone() const = 0;
    virtual int32 accept(FExpressionVisitor<T>& visitor, void* arg) = 0;
    virtual FExpressionNode* left() const = 0;
    virtual FExpressionNode* right() const = 0;
};

// Holds its own copy of a value; evaluates to a copy of it.
template <class T>
class FDataNode : public FExpressionNode<T>
{
public:
    FDataNode() = default;
    explicit FDataNode(const T& value) : value(value) {}

    T evaluate(void*) const override { return value; }
    // Nothing is written when the value has no text.
    void toString(String& out) const override { value.getString(out); }
    FDataNode* clone() const override { return new FDataNode(value); }
    int32 accept(FExpressionVisitor<T>& visitor, void* arg) override { return visitor.visitData(this, arg); }
    FExpressionNode<T>* left() const override { return nullptr; }
    FExpressionNode<T>* right() const override { return nullptr; }

    const T& getValue() const { return value; }

private:
    T value;
};

// An operation of the codes 1-10; a missing child or code 0 makes it evaluate to
// integer 0. Both children are always evaluated, left first; "&&" and "||" included.
template <class T>
class FOperationNode : public FExpressionNode<T>
{
public:
    explicit FOperationNode(int32 code) : code(code) {}
    // Children are new data nodes holding copies of the values.
    FOperationNode(const T& leftValue, int32 code, const T& rightValue)
        : code(code), leftChild(new FDataNode<T>(leftValue)), rightChild(new FDataNode<T>(rightValue))
    {
    }

    T evaluate(void* context) const override;
    // The operator's text for codes 1-10, else nothing.
    void toString(String& out) const override;
    FOperationNode* clone() const override
    {
        auto* copy = new FOperationNode(code);
        copyChildrenTo(*copy);
        return copy;
    }
    int32 accept(FExpressionVisitor<T>& visitor, void* arg) override
    {
        return visitor.visitOperation(this, arg);
    }
    FExpressionNode<T>* left() const override { return leftChild.get(); }
    FExpressionNode<T>* right() const override { return rightChild.get(); }

    int32 getCode() const { return code; }
    // Takes the node; a previous child is destroyed.
    void setLeft(FExpressionNode<T>* node) { leftChild.reset(node); }
    void setRight(FExpressionNode<T>* node) { rightChild.reset(node); }

    // The text of codes 1-10, else the empty text.
    static const char8* operatorText(int32 code);

protected:
    void copyChildrenTo(FOperationNode& copy) const
    {
        if (leftChild) copy.setLeft(leftChild->clone());
        if (rightChild) copy.setRight(rightChild->clone());
    }

    int32 code;
    std::unique_ptr<FExpressionNode<T>> leftChild;
    std::unique_ptr<FExpressionNode<T>> rightChild;
};

// Turns a one-line text into a tree: operatorCode gives 0 for unknown operator
// tokens, newDataNode makes a literal, newOperation a childless operation node.
template <class T>
class FExpressionParser
{
public:
    virtual ~FExpressionParser() = default;
    // Advances the cursor past what it consumed; null when there is no operand.
    virtual FExpressionNode<T>* parse(const char8*& cursor) = 0;
    virtual int32 operatorCode(const char8* token) = 0;
    virtual FExpressionNode<T>* newDataNode(const char8* token) = 0;
    virtual FOperationNode<T>* newOperation(int32 code) = 0;

protected:
    // The codes of "+" to "||".
    static int32 baseOperatorCode(const char8* token)
    {
        if (!token) return kNoOperation;
        for (int32 code = kAdd; code <= kOr; ++code)
            if (String(FOperationNode<T>::operatorText(code)).compare(ConstString(token)) == 0) return code;
        return kNoOperation;
    }
};

template <class T>
const char8* FOperationNode<T>::operatorText(int32 code)
{
    static constexpr const char8* kTexts[] = {"", "+", "-", "*", "/", ">", "<", "==", "!=", "&&", "||"};
    return code >= kAdd && code <= kOr ? kTexts[code] : "";
}

template <class T>
void FOperationNode<T>::toString(String& out) const
{
    out.assign(operatorText(code));
}

template <class T>
T FOperationNode<T>::evaluate(void* context) const
{
    T result;
    result.setInt(0);
    if (code == kNoOperation || !leftChild || !rightChild) return result;
    const T a = leftChild->evaluate(context);
    const T b = rightChild->evaluate(context);
    switch (code)
    {
    case kAdd:
        result.setFloat(a.getFloat() + b.getFloat());
        break;
    case kSubtract:
        result.setFloat(a.getFloat() - b.getFloat());
        break;
    case kMultiply:
        result.setFloat(a.getFloat() * b.getFloat());
        break;
    case kDivide:
    {
        const double divisor = b.getFloat();
        result.setFloat(divisor != 0 ? a.getFloat() / divisor : 0.0);
        break;
    }
    case kGreater:
        result.setInt(a.compareValue(b) > 0 ? 1 : 0);
        break;
    case kLess:
        result.setInt(a.compareValue(b) < 0 ? 1 : 0);
        break;
    case kEqual:
        result.setInt(a.equals(b) ? 1 : 0);
        break;
    case kNotEqual:
        result.setInt(a.equals(b) ? 0 : 1);
        break;
    case kAnd:
        result.setInt(a.getInt() != 0 && b.getInt() != 0 ? 1 : 0);
        break;
    case kOr:
        result.setInt(a.getInt() != 0 || b.getInt() != 0 ? 1 : 0);
        break;
    default:
        break;
    }
    return result;
}

} // namespace Quelmarsh
