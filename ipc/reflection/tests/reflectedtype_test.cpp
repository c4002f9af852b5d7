/*
 * Checks the whole path from declaring a class to using it through its flattened description. A
 * describer calls a test class's static describe(); registering the class and then asking the
 * repository for it gives the built type, whose fields and methods are found by name and used on
 * real objects. A description first makes its bases and embedded types known, since a declaration
 * looks them up at once. Other cases fill ReflectedType by hand with fixed ids. Repository
 * descriptions last for the process, so tests share them.
 */
#include "ipc/reflection/entities.h"
#include "ipc/reflection/reflector.h"
#include "ipc/reflection/tests/freshprocess_testsupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Quelmarsh::RTK
{
namespace
{

// Test classes describe themselves through one describer template.
template <class T>
struct Describer : DefaultReflectorImpl<T>
{
    // The base class depends on T, so without this-> the name would not be looked up in it.
    void describe() override { T::describe(this->reflected()); }
};

template <class T>
IReflectedType* reflectedOf()
{
    // Repeated calls register nothing new and get the same type back.
    return TypeRepository::reflectedType(registerReflectedClass<T, Describer<T>>());
}

std::vector<std::string> namesOf(const FieldList& fields)
{
    std::vector<std::string> names;
    for (const IField* field : fields)
        names.push_back(field->name());
    return names;
}

struct A
{
    int32 x = 0;
    static void describe(ReflectedType& type)
    {
        type.setName("A");
        declareField(type, "x", &A::x);
    }
};

struct B : A
{
    int32 a = 0;
    Core::String b;
    static void describe(ReflectedType& type)
    {
        type.setName("B");
        // Must come before declareBase: an unknown base would be listed as null, and x would be
        // missing from B's fields.
        reflectedOf<A>();
        declareBase<B, A>(type);
        declareField(type, "a", &B::a);
        declareField(type, "b", &B::b);
    }
};

TEST(ReflectedType, FlattensBasesFirstAndFindsOwnFieldsApart)
{
    IReflectedType* type = reflectedOf<B>();
    ASSERT_NE(nullptr, type);
    EXPECT_EQ("B", type->name());
    // A's x comes first, as bases are flattened before the type's own fields.
    EXPECT_EQ((std::vector<std::string>{"x", "a", "b"}), namesOf(type->fields()));
    EXPECT_EQ(2u, type->ownFieldCount());
    EXPECT_NE(nullptr, type->findOwnField("a"));
    EXPECT_EQ(nullptr, type->findOwnField("x"));
    for (const char* name : {"x", "a", "b"})
        EXPECT_NE(nullptr, type->findField(name)) << name;
    EXPECT_EQ(nullptr, type->findField("X"));

    B object;
    const int32 seven = 7;
    const Core::String text = "bee";
    type->findField("x")->setValue(&object, &seven);
    type->findField("b")->setValue(&object, &text);
    EXPECT_EQ(7, object.x);
    EXPECT_EQ("bee", object.b);

    int64 offset = -1;
    EXPECT_TRUE(type->isA(type->id()));
    EXPECT_TRUE(type->baseOffset(type->id(), offset));
    EXPECT_EQ(0, offset);
    EXPECT_TRUE(type->isA(typeIdOf<A>()));
    // A member's type does not count as a base.
    EXPECT_FALSE(type->isA(typeIdOf<Core::String>()));
    EXPECT_FALSE(reflectedOf<A>()->isA(type->id()));
}

struct D : A
{
    int32 x = 0; // hides A::x
    static void describe(ReflectedType& type)
    {
        type.setName("D");
        reflectedOf<A>();
        declareBase<D, A>(type);
        declareField(type, "x", &D::x);
    }
};

TEST(ReflectedType, ARedeclaredFieldIsListedTwiceAndFoundAsTheDerivedOne)
{
    IReflectedType* type = reflectedOf<D>();
    EXPECT_EQ(2u, type->fieldCount());
    D object;
    const int32 nine = 9;
    // Both fields are named x and the index keeps the one appended last. Bases go first, so that
    // is D's.
    type->findField("x")->setValue(&object, &nine);
    EXPECT_EQ(9, object.x);
    EXPECT_EQ(0, object.A::x);
    // A's x is at position 0 and can still be reached by index.
    type->fieldAt(0)->setValue(&object, &nine);
    EXPECT_EQ(9, object.A::x);
}

struct Endpoint
{
    Core::String host;
    int32 port = 0;
    bool operator==(const Endpoint&) const = default;
    static void describe(ReflectedType& type)
    {
        type.setName("endpoint");
        declareField(type, "host", &Endpoint::host);
        declareField(type, "port", &Endpoint::port);
    }
};

struct Counter
{
    int64 total = 0;
    int64 add(int64 amount) { return total += amount; }
};

// Placed as the first base, it moves the next one to offset 24, so that a forgotten shift would
// hit the wrong bytes.
struct Pad
{
    int64 pad[3] = {};
};

struct Server : Pad, A
{
    int32 clients = 0;
    Endpoint endpoint;
    int32 twiceClients(int32 factor) { return clients * factor; }
    static void describe(ReflectedType& type)
    {
        type.setName("server");
        reflectedOf<A>();
        declareBase<Server, A>(type);
        declareField(type, "clients", &Server::clients);
        // Without a describer at this moment declareField would add endpoint as a plain field, and
        // host and port would not be listed.
        registerReflectedClass<Endpoint, Describer<Endpoint>>();
        declareField(type, "endpoint", &Server::endpoint);
        declareMethod(type, "twiceClients", &Server::twiceClients);
    }
};

TEST(ReflectedType, EmbedsAReflectedValueThroughProxiesBeforeThePlainFields)
{
    IReflectedType* type = reflectedOf<Server>();
    // clients is declared before endpoint but listed last, because flattening takes embedded
    // fields first.
    EXPECT_EQ((std::vector<std::string>{"x", "host", "port", "clients"}), namesOf(type->fields()));
    ASSERT_EQ(1u, type->embeddedFields().size());
    EXPECT_EQ(2, type->embeddedFields()[0]->embedding());

    Server object;
    const int32 port = 443;
    const int32 x = 3;
    type->findField("port")->setValue(&object, &port);
    type->findField("x")->setValue(&object, &x);
    EXPECT_EQ(443, object.endpoint.port);
    EXPECT_EQ(3, object.x);

    int64 offset = -1;
    ASSERT_TRUE(type->baseOffset(typeIdOf<A>(), offset));
    EXPECT_EQ(int64(sizeof(Pad)), offset);
    // Embedded values are not bases.
    EXPECT_FALSE(type->isA(typeIdOf<Endpoint>()));

    ParameterValues values;
    values.set(1, std::make_unique<AnyValue<int32>>(2));
    object.clients = 5;
    type->findMethod("twiceClients")->invoke(&object, values);
    EXPECT_EQ(10, *static_cast<const int32*>(values.valueAt(0)->data()));
}

// An interface-like base without a prototype: its fields learn their offsets when the
// first derived type with a prototype is built.
struct Unresolved
{
    int64 first = 0;
    int64 second = 0;
    static void describe(ReflectedType& type)
    {
        type.setName("unresolved");
        // first is left undeclared: its offset is 0 even when resolved, while second's 8 can be
        // told from an unresolved 0.
        declareField(type, "second", &Unresolved::second);
    }
};

struct NoPrototype : ReflectorBase
{
    void describe() override { Unresolved::describe(reflected()); }
    const void* prototype() override { return nullptr; }
};

struct Resolving : Pad, Unresolved
{
    static void describe(ReflectedType& type)
    {
        type.setName("resolving");
        TypeRepository::reflectedType(registerReflectedClass<Unresolved, NoPrototype>());
        declareBase<Resolving, Unresolved>(type);
    }
};

// Building a type resolves it for the rest of the process, so the case runs in a fresh one.
TEST(ReflectedType, ABaseBuiltWithoutPrototypeLearnsItsOffsetsFromADerivedBuild)
{
    inFreshProcess(
        []
        {
            auto* base = dynamic_cast<ReflectedType*>(
                TypeRepository::reflectedType(registerReflectedClass<Unresolved, NoPrototype>()));
            CHECK_IN_CHILD(base != nullptr);
            CHECK_IN_CHILD(!base->isResolved());
            CHECK_IN_CHILD(base->fieldAt(0)->offset() == 0);

            // Building Resolving walks into the base at 24 with a prototype. That resolves second
            // to 8 in the base's own description too, while the derived field reaches 24 + 8 = 32.
            IReflectedType* derived = reflectedOf<Resolving>();
            CHECK_IN_CHILD(base->isResolved());
            CHECK_IN_CHILD(base->fieldAt(0)->offset() == int64(offsetof(Unresolved, second)));
            Resolving object;
            CHECK_IN_CHILD(derived->findField("second")->address(static_cast<void*>(&object)) ==
                           &object.second);
        });
}

// Globals, because the repository owns the describer and the test never holds it.
int reentrantDescriptions = 0;
const IReflectedType* seenFromInside = nullptr;

struct Reentrant
{
};

struct ReentrantReflector : DefaultReflectorImpl<Reentrant>
{
    void describe() override
    {
        ++reentrantDescriptions;
        reflected().setName("reentrant");
        // busy is set by now, so this returns the unfinished type; otherwise it would describe
        // again without end. The lock is taken a second time by the same thread.
        seenFromInside = reflect();
        TypeRepository::reflectedType(typeId());
    }
};

TEST(ReflectorBase, AnswersTheTypeBeingBuiltWithoutDescribingItAgain)
{
    const TypeId id = registerReflectedClass<Reentrant, ReentrantReflector>();
    IReflectedType* type = TypeRepository::reflectedType(id);
    EXPECT_EQ(1, reentrantDescriptions);
    EXPECT_EQ(type, seenFromInside);
    EXPECT_EQ(type, TypeRepository::reflectedType(id));
    EXPECT_EQ(1, reentrantDescriptions);
}

struct Aggregate : IAnyAggregate
{
    explicit Aggregate(std::vector<int>& deleted, int tag) : deleted(deleted), tag(tag) {}
    ~Aggregate() override { deleted.push_back(tag); }
    std::vector<int>& deleted;
    int tag;
};

TEST(ReflectedType, DelegatesReachBaseMethodsAndDieWithTheDerivedType)
{
    // Declared before base, because base's aggregate still writes its tag here when base is
    // destroyed.
    std::vector<int> deletedAggregates;
    ReflectedType base;
    base.setIdentity(1001, "counter");
    auto method = std::make_unique<Methods::MethodImpl1<Counter, int64, int64>>("add");
    method->setFunction(&Counter::add);
    IMethod* add = base.addMethod(std::move(method));
    base.addAggregate(std::make_unique<Aggregate>(deletedAggregates, 1));
    // Needed for the last check: findMethod() searches the flattened index, which only build()
    // fills. derived reads base's own lists and would do without it.
    base.build(nullptr);

    struct Holder
    {
        char pad[24];
        Counter counter;
    } object{};
    {
        ReflectedType derived;
        derived.setIdentity(1002, "holder");
        // The counter lies 24 bytes into Holder, and the delegate adds that to the object it is
        // given.
        derived.addBase(&base, offsetof(Holder, counter));
        derived.addBase(nullptr, 0); // skipped
        derived.addAggregate(std::make_unique<Aggregate>(deletedAggregates, 2));
        derived.build(nullptr);

        ASSERT_EQ(2u, derived.aggregateCount());
        EXPECT_TRUE(derived.hasAggregates());
        EXPECT_EQ(base.ownAggregateAt(0), derived.aggregateAt(0));
        IMethod* delegate = derived.findMethod("add");
        ASSERT_NE(nullptr, delegate);
        EXPECT_TRUE(delegate->isDelegate());
        ParameterValues values;
        values.set(1, std::make_unique<AnyValue<int64>>(5));
        delegate->invoke(&object, values);
        EXPECT_EQ(5, object.counter.total);
    }
    // Only tag 2 is gone: derived owned its aggregate and its delegate, while base's aggregate and
    // method live on.
    EXPECT_EQ(std::vector<int>{2}, deletedAggregates);
    ParameterValues values;
    values.set(1, std::make_unique<AnyValue<int64>>(1));
    add->invoke(&object.counter, values);
    EXPECT_EQ(6, object.counter.total);
    EXPECT_EQ(base.findMethod("add"), add);
}

TEST(ReflectedEntities, IndexTheLaterEntityOfAName)
{
    ReflectedType first;
    first.setIdentity(2001, "record");
    ReflectedType second;
    second.setIdentity(2002, "record");
    // build() records the type's own id, which ReflectedType::isA() looks for.
    second.build(nullptr);

    ReflectedEntities entities;
    EXPECT_TRUE(entities.isEmpty());
    // Creating does not add: both calls get id 0, and count() later covers only the two added
    // entities.
    EXPECT_EQ(0u, entities.createEntity(&first)->id());
    EXPECT_EQ(0u, entities.createEntity(&first)->id());
    ReflectedEntity* one = entities.addEntity(&first);
    ReflectedEntity* two = entities.addEntity(&second);
    EXPECT_EQ(2u, entities.count());
    EXPECT_EQ(two, entities.findByName("record"));
    EXPECT_EQ(&second, entities.findTypeByName("record"));
    // The later entity took over the name, but the earlier one keeps its id and position 0.
    EXPECT_EQ(one, entities.findById(0));
    EXPECT_EQ(&first, entities.findTypeById(0));
    EXPECT_EQ(nullptr, entities.findByName("Record"));
    EXPECT_FALSE(entities.containsName("recor"));
    EXPECT_EQ(one, entities.entityAt(0));

    ReflectBase object;
    // An object without an entity answers type id 0.
    EXPECT_EQ(0u, object.typeId());
    object.setEntity(two);
    EXPECT_EQ(2002u, object.typeId());
    EXPECT_EQ(1u, object.entityId());
    EXPECT_TRUE(two->isA(2002));
}

} // namespace
} // namespace Quelmarsh::RTK
