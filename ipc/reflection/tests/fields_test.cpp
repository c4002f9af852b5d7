/*
 * Checks how fields find a value inside an object, how a proxy joins an outer and an inner field,
 * and how methods are called through a delegate or with stored parameter values. A field learns
 * its offset from a prototype before it is used on objects; copies add a base offset, and a proxy
 * goes through the outer field and then the inner one. FixedAccessor and Recorder take the place
 * of real accessors and methods, so that offsets, lifetimes and forwarded answers can be watched.
 */
#include "ipc/reflection/field.h"
#include "ipc/reflection/fields.h"
#include "ipc/reflection/methods.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quelmarsh::RTK
{
namespace
{

// Answers object + 56 and reports its own end.
struct FixedAccessor : IFieldAddress
{
    explicit FixedAccessor(bool& deleted) : deleted(deleted) {}
    ~FixedAccessor() override { deleted = true; }
    // Resolving with a prototype at address p gives p + 56 - p, an offset of 56.
    void* address(void* object) const override { return static_cast<char*>(object) + 56; }
    bool& deleted;
};

// Plain storage is enough, as only addresses inside it are computed; 128 bytes leave room for the
// largest, 64.
alignas(8) char prototype[128];
alignas(8) char otherPrototype[128];

TEST(Field, LearnsItsOffsetOnceFromAPrototype)
{
    bool deleted = false;
    Fields::Impl<int32> field("f", std::make_unique<FixedAccessor>(deleted));
    // Without a prototype there is nothing to measure, so the accessor has to survive for a later
    // try.
    field.resolve(nullptr);
    EXPECT_EQ(0, field.offset());
    EXPECT_FALSE(deleted);
    field.resolve(prototype);
    EXPECT_EQ(56, field.offset());
    EXPECT_TRUE(deleted);
    // The accessor no longer exists, so this call must return without using it.
    field.resolve(otherPrototype + 8);
    EXPECT_EQ(56, field.offset());
}

TEST(Field, CopiesShiftByTheirBaseOffsetAndShareTheDeclaredOrigin)
{
    bool deleted = false;
    Fields::Impl<int32> declared("f", std::make_unique<FixedAccessor>(deleted));
    declared.setTransient(true);
    declared.resolve(prototype);
    std::unique_ptr<IField> copy = declared.copyWithOffset(8);
    // The shift is replaced, not added: the first copy reaches 8 + 56 = 64, the copy of it 0 + 56
    // = 56.
    std::unique_ptr<IField> copyOfCopy = copy->copyWithOffset(0);
    EXPECT_EQ(prototype + 64, copy->address(static_cast<void*>(prototype)));
    EXPECT_EQ(prototype + 56, copyOfCopy->address(static_cast<void*>(prototype)));
    EXPECT_TRUE(copy->isTransient());
    EXPECT_EQ(declared.typeId(), copy->typeId());

    const IField* all[] = {&declared, copy.get(), copyOfCopy.get()};
    for (const IField* a : all)
        for (const IField* b : all)
            EXPECT_TRUE(a->sameOrigin(*b));
    Fields::Impl<int32> unrelated("f");
    EXPECT_FALSE(unrelated.sameOrigin(declared));
}

TEST(Field, ACopyMadeBeforeTheDeclaredFieldLearntItsOffsetTakesItLater)
{
    bool deleted = false;
    Fields::Impl<int32> declared("f", std::make_unique<FixedAccessor>(deleted));
    std::unique_ptr<IField> copy = declared.copyWithOffset(4);
    declared.resolve(prototype);
    EXPECT_EQ(0, copy->offset());
    // Null here means no prototype of its own: the copy takes 56 from the declared field. Its
    // shift of 4 is not part of offset(). ReflectedType::collect() relies on this for bases built
    // without a prototype.
    copy->resolve(nullptr);
    EXPECT_EQ(56, copy->offset());
}

struct Url
{
    Core::String host;
    int32 port = 0;
    bool operator==(const Url&) const = default;
};

struct Info
{
    int64 before = 0;
    Url url;
};

template <class Owner, class Value>
std::unique_ptr<IFieldAddress> at(Value Owner::*member)
{
    return std::make_unique<Fields::FieldAddress<Owner, Value>>(member);
}

TEST(EmbeddedProxy, IsNamedByTheOuterFieldsMode)
{
    Fields::Impl<Core::String> inner("url");
    struct Case
    {
        int32 mode;
        const char* name;
    };
    // Mode 3 puts the outer name before the inner with a hyphen, mode 2 keeps the inner name, and
    // 5 gives an empty one.
    for (const Case& c : {Case{3, "info-url"}, Case{2, "url"}, Case{5, ""}})
    {
        // With true the proxy owns the outer field, hence the bare new; inner stays on the stack.
        EmbeddedProxy proxy(new Fields::EmbeddedField<Url>("info", nullptr, c.mode), &inner, true);
        EXPECT_EQ(c.name, proxy.name()) << c.mode;
        EXPECT_EQ(0, proxy.embedding());
        EXPECT_EQ(inner.typeId(), proxy.typeId());
        EXPECT_TRUE(proxy.sameOrigin(proxy));
        EXPECT_FALSE(proxy.sameOrigin(inner));
    }
}

TEST(EmbeddedProxy, IsTransientWhenEitherFieldIs)
{
    for (int outerTransient = 0; outerTransient < 2; ++outerTransient)
        for (int innerTransient = 0; innerTransient < 2; ++innerTransient)
        {
            Fields::Impl<int32> inner("port");
            inner.setTransient(innerTransient);
            auto* outer = new Fields::EmbeddedField<Url>("url", nullptr, 2);
            outer->setTransient(outerTransient);
            EmbeddedProxy proxy(outer, &inner, true);
            EXPECT_EQ(outerTransient || innerTransient, proxy.isTransient());
        }
}

TEST(EmbeddedProxy, ReachesTheSubFieldThroughTheOuterOne)
{
    Info object;
    Url urlPrototype;
    Fields::Impl<int32> port("port", at(&Url::port));
    // Each field resolves against its own owner: port's offset counts from a Url, url's from an
    // Info. The proxy adds the two.
    port.resolve(&urlPrototype);
    Fields::EmbeddedField<Url> url("url", at(&Info::url), 2);
    url.resolve(&object);

    // The copy, not url itself, is handed over, because the proxy deletes its outer field.
    auto proxy = std::make_unique<EmbeddedProxy>(url.copyWithOffset(0).release(), &port, true);
    const int32 value = 8080;
    proxy->setValue(&object, &value);
    EXPECT_EQ(8080, object.url.port);
    EXPECT_EQ(&object.url.port, proxy->address(static_cast<void*>(&object)));

    Info other;
    EXPECT_FALSE(proxy->equals(&object, &other));
    other.url.port = 8080;
    EXPECT_TRUE(proxy->equals(&object, &other));
    EXPECT_EQ(8080, *static_cast<const int32*>(proxy->createValue(&object)->data()));

    // A copy of the proxy sits deeper in a derived object.
    std::unique_ptr<IField> shifted = proxy->copyWithOffset(16);
    EXPECT_EQ(reinterpret_cast<char*>(&object.url.port) + 16, shifted->address(static_cast<void*>(&object)));

    proxy->reset(&object);
    EXPECT_EQ(0, object.url.port);

    // The proxy takes its owned outer field with it; the inner one stays usable.
    proxy.reset();
    shifted.reset();
    EXPECT_EQ("port", port.name());
    Url direct;
    port.setValue(&direct, &value);
    EXPECT_EQ(8080, direct.port);
}

TEST(FieldKinds, ImplComparesResetsAndCopiesOutItsValue)
{
    Info object;
    object.before = 5;
    Fields::Impl<int64> before("before", at(&Info::before));
    before.resolve(&object);
    // Taken before the reset, to show that the value is a copy: it still holds 5 when the object
    // has 0.
    std::unique_ptr<IAnyValue> value = before.createValue(&object);
    before.reset(&object);
    EXPECT_EQ(0, object.before);
    EXPECT_EQ(5, *static_cast<const int64*>(value->data()));
    EXPECT_EQ(typeIdOf<int64>(), before.typeId());
    EXPECT_FALSE(before.isFlagged());
    EXPECT_EQ(nullptr, before.target(static_cast<void*>(&object)));
}

// The answers 4, 9 and 3 differ from each other, so a delegate that answered for itself or mixed
// them up would show.
struct Recorder : IMethod
{
    void invoke(void* object, IParameterValues&) const override { lastObject = object; }
    const Core::String& name() const override { return methodName; }
    TypeId resultTypeId() const override { return 4; }
    TypeId valueTypeId(uint32 position) const override { return position == 1 ? 9 : 0; }
    uint32 valueCount() const override { return 3; }
    bool isDelegate() const override { return false; }

    Core::String methodName = "record";
    mutable void* lastObject = nullptr;
};

TEST(MethodDelegate, ShiftsTheObjectAndAnswersForItsTarget)
{
    Recorder target;
    std::unique_ptr<IMethod> delegate = Methods::MethodDelegate::create(&target, 16);
    ParameterValues values;
    delegate->invoke(prototype, values);
    EXPECT_EQ(prototype + 16, target.lastObject);
    EXPECT_EQ("record", delegate->name());
    EXPECT_EQ(4u, delegate->resultTypeId());
    EXPECT_EQ(9u, delegate->valueTypeId(1));
    EXPECT_EQ(3u, delegate->valueCount());
    EXPECT_TRUE(delegate->isDelegate());
}

struct Doubler
{
    int32 twice(int32 value)
    {
        ++calls;
        return 2 * value;
    }
    int32 calls = 0;
};

TEST(MethodImpl1, CallsWithItsArgumentAndStoresTheResult)
{
    Methods::MethodImpl1<Doubler, int32, int32> method("twice");
    method.setFunction(&Doubler::twice);
    // Position 0 is the result and 1 the argument; the position past them answers type id 0.
    EXPECT_EQ(2u, method.valueCount());
    EXPECT_EQ(typeIdOf<int32>(), method.valueTypeId(0));
    EXPECT_EQ(typeIdOf<int32>(), method.valueTypeId(1));
    EXPECT_EQ(0u, method.valueTypeId(2));
    EXPECT_FALSE(method.isDelegate());

    Doubler object;
    ParameterValues values;
    // A result of another type is already stored; the call must replace it with the int32 42, not
    // write into it.
    values.setResult(std::make_unique<AnyValue<int64>>(99));
    values.set(1, std::make_unique<AnyValue<int32>>(21));
    method.invoke(&object, values);
    ASSERT_NE(nullptr, values.valueAt(0));
    EXPECT_EQ(typeIdOf<int32>(), values.valueAt(0)->typeId());
    EXPECT_EQ(42, *static_cast<const int32*>(values.valueAt(0)->data()));

    // An argument of another type, or none, does not reach the function.
    values.set(1, std::make_unique<AnyValue<int64>>(21));
    method.invoke(&object, values);
    ParameterValues empty;
    method.invoke(&object, empty);
    // Three calls were made, but only the first had an int32 argument at position 1.
    EXPECT_EQ(1, object.calls);
}

} // namespace
} // namespace Quelmarsh::RTK
