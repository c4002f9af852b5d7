/*
 * Checks the text form that values take in the registry's format, in both directions. The write
 * and read helpers look up the serializer of a type and call its toText or fromText, so a test
 * states just a value and its text. The global C++ locale and the current encoding outlast a
 * single call; the tests that change them put them back before they end. Raw character arrays that
 * come out of a read belong to the test and are freed with delete[].
 */
#include "ipc/reflection/reflector.h"
#include "registry/encoding/base64encoding.h"
#include "registry/records/currentencoding.h"
#include "registry/records/futuretypes.h"
#include "registry/records/values.h"
#include "registry/stk/nofuture.h"
#include "registry/xml/xmlformat.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <thread>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

// The format's serializer of T.
template <class T>
const STK::IValueSerializer& serializerOf()
{
    const STK::IValueSerializer* serializer = XML::instance().serializer(RTK::typeIdOf<T>());
    EXPECT_NE(nullptr, serializer);
    return *serializer;
}

// The start value is handed to fromText as its target, so a test can see what reading leaves
// alone: blank text read as a char with start 'a' gives 'a' back.
template <class T>
T read(Core::StringView text, T start = T{})
{
    EXPECT_TRUE(serializerOf<T>().fromText(text, &start));
    return start;
}

template <class T>
Core::String write(const T& value)
{
    // Earlier content must be replaced even when the result is empty; a serializer that returned
    // without touching the text would answer "stale" for a blank character.
    Core::String text = "stale";
    EXPECT_TRUE(serializerOf<T>().toText(&value, text));
    return text;
}

TEST(ValueTextForms, BoolIsFalseOnlyForZeroAndTwoSpellingsOfFalse)
{
    for (const char* text : {"TRUE", "yes", "1", "x", "False", "true", "00"})
        EXPECT_TRUE(read<bool>(text, false)) << text;
    for (const char* text : {"0", "false", "FALSE"})
        EXPECT_FALSE(read<bool>(text, true)) << text;
    EXPECT_TRUE(read<bool>("", true));
    EXPECT_FALSE(read<bool>("", false));
    EXPECT_EQ("true", write(true));
    EXPECT_EQ("false", write(false));
}

TEST(ValueTextForms, NumbersReadAsAStreamExtractsThem)
{
    const struct
    {
        const char* text;
        int32 value;
    } cases[] = {{"42abc", 42}, {"abc", 0}, {"-1", -1}, {"  7 8", 7}, {"+5", 5}, {"99999999999", 2147483647}};
    // The start value 5 differs from the 0 expected for "abc", which shows that a failed
    // extraction stores zero and does not keep the old number.
    for (const auto& c : cases)
        EXPECT_EQ(c.value, read<int32>(c.text, 5)) << c.text;
    EXPECT_EQ(-32768, read<int16>("-70000"));
    EXPECT_EQ(18446744073709551615u, read<uint64>("18446744073709551615"));
    EXPECT_EQ(-1, read<long long>("-1"));
    EXPECT_EQ("-1", write<int32>(-1));
    EXPECT_EQ("18446744073709551615", write<uint64>(18446744073709551615u));
    EXPECT_EQ("-9223372036854775808", write<int64>(INT64_MIN));
}

// A locale that writes and reads numbers with a decimal comma.
struct DecimalComma : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(ValueTextForms, FloatingPointUsesSixSignificantDigitsInTheCLocale)
{
    // Streams take the global locale when they are constructed, so it is replaced before the first
    // conversion. The locale owns the facet and deletes it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    EXPECT_EQ("0.1", write(0.1));
    EXPECT_EQ("1.23457e+08", write(123456789.0));
    EXPECT_EQ("0.5", write(0.5f));
    EXPECT_EQ("1234567", write<int32>(1234567));
    EXPECT_DOUBLE_EQ(123457000.0, read<double>("1.23457e+08"));
    EXPECT_DOUBLE_EQ(0.5, read<double>("0.5"));
    EXPECT_EQ(1234, read<int32>("1234,5"));
    // The global locale belongs to the whole process; left in place, the decimal comma would reach
    // later tests.
    std::locale::global(previous);
}

TEST(ValueTextForms, CharactersAreOneCharacterAndBlanksWriteNothing)
{
    // Leading blanks are skipped and one character is taken, here 'x'. Text with nothing but
    // blanks holds no character, so the target keeps 'a'.
    EXPECT_EQ('x', read<char>("  xy", 'a'));
    EXPECT_EQ('a', read<char>("  ", 'a'));
    // A uint8 is read as a character: "7" gives the code 55, not the number 7.
    EXPECT_EQ(uint8('7'), read<uint8>("7", 0));
    EXPECT_EQ("x", write('x'));
    EXPECT_EQ("", write(' '));
}

TEST(ValueTextForms, NumberListsJoinWithBarsAndReadingAppends)
{
    // Empty parts between bars are skipped, so "1||2|" holds two numbers. The next line starts
    // from {9}: reading adds 1 and then 0, since "x" is no number.
    EXPECT_EQ((Structures::UInt64List{1, 2}), read<Structures::UInt64List>("1||2|"));
    EXPECT_EQ((Structures::UInt64List{9, 1, 0}), read<Structures::UInt64List>("1|x", {9}));
    EXPECT_EQ("", write(Structures::UInt64List{}));
    EXPECT_EQ("1|22|3", write(Structures::UInt64List{1, 22, 3}));
}

TEST(ValueTextForms, TextsAndPathsAreCopiedWhole)
{
    EXPECT_EQ("a b\t%s", read<Core::String>("a b\t%s", "old"));
    EXPECT_EQ("a b\t%s", write<Core::String>("a b\t%s"));
    EXPECT_EQ("/opt/z app/x", read<Core::Path>("/opt/z app/x").text());
    EXPECT_EQ("/opt/z", write(Core::Path("/opt/z")));

    // The view has length 4 with a zero byte inside. Reading copies all four bytes and adds a
    // terminator, hence the comparison of five; writing the bare pointer stops at the zero byte
    // and gives "ab".
    const char* copy = read<const char*>(Core::StringView("ab\0c", 4));
    EXPECT_EQ(0, std::memcmp("ab\0c", copy, 5));
    EXPECT_EQ("ab", write(copy));
    delete[] copy;
}

TEST(ValueTextForms, Utf16TextsTravelAsUtf8)
{
    const char16* original = u"Gr\u00fc\u00dfe \U0001F600";
    const Core::String text = write(original);
    // The literal is split before "e" because a hex escape runs on over every hex digit: "\x9Fe"
    // would be one escape.
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F"
              "e \xF0\x9F\x98\x80",
              text);
    const char16* back = read<const char16*>(text);
    EXPECT_EQ(std::u16string(original), std::u16string(back));
    delete[] back;

    // The byte FF cannot occur in UTF-8. One bad byte empties the whole result, "ab" included, and
    // the result is still an array to be freed.
    const char16* invalid = read<const char16*>("ab\xFF");
    EXPECT_EQ(std::u16string(), std::u16string(invalid));
    delete[] invalid;
}

ServiceQuery hostQuery()
{
    ServiceQuery query;
    query.name = "zentrome";
    query.version = "1_0_0";
    query.clientProcessId = "4711";
    query.clientName = "Host 1";
    query.clientExecutablePath = "/Applications/Host.app";
    return query;
}

TEST(ValueTextForms, ValueObjectsAreNamePairsJoinedBySemicolons)
{
    EXPECT_EQ("name:zentrome;version:1_0_0;client-process-id:4711;client-name:Host 1;"
              "client-executable-path:/Applications/Host.app",
              write(hostQuery()));
    EXPECT_EQ(hostQuery(), read<ServiceQuery>(write(hostQuery())));

    // Reading skips what it cannot place: an unknown name, a pair without a colon, an empty pair,
    // a name in other case. A value ends at the next colon, so "/a:b" gives the path "/a".
    const struct
    {
        const char* text;
        const char* name;
        const char* path;
    } cases[] = {
        {"colour:red;name:x", "x", "p"}, {"name", "n", "p"},   {"client-executable-path:/a:b", "n", "/a"},
        {";;name:y;", "y", "p"},         {"Name:z", "n", "p"},
    };
    for (const auto& c : cases)
    {
        ServiceQuery query;
        query.name = "n";
        query.clientExecutablePath = "p";
        query = read<ServiceQuery>(c.text, query);
        EXPECT_EQ(c.name, query.name) << c.text;
        EXPECT_EQ(c.path, query.clientExecutablePath) << c.text;
        EXPECT_EQ("", query.version) << c.text;
    }
}

TEST(ValueTextForms, ServiceInfoUrlSurvivesItsValueObjectTextAsBase64)
{
    ServiceInfo info;
    // The url holds both a semicolon and colons, which would split the pair text. Base64 uses
    // neither character, so the encoded url stays in one piece.
    info.url.bytes = "ipc:///tmp/varn_server;x_1_0_0";
    const Core::String text = write(info);
    EXPECT_EQ("url:" + Base64Encoding::encode(reinterpret_cast<const uint8*>(info.url.bytes.data()),
                                              info.url.bytes.size()),
              text);
    EXPECT_EQ(info, read<ServiceInfo>(text));
}

// An encoding that writes every byte twice, to see which encoding is in use.
class DoublingEncoding final : public IEncoding
{
public:
    bool decode(const char* text, std::size_t length, std::string& bytes) const override
    {
        bytes.clear();
        for (std::size_t i = 0; i < length; i += 2)
            bytes += text[i];
        return true;
    }
    bool encode(const std::uint8_t* bytes, std::size_t length, std::string& text) const override
    {
        text.clear();
        for (std::size_t i = 0; i < length; ++i)
            text.append(2, char(bytes[i]));
        return true;
    }
};

TEST(ValueTextForms, EncodedStringsGoThroughTheCurrentEncoding)
{
    EXPECT_EQ(&kBase64Encoding, &currentEncoding());
    EXPECT_EQ("QUI=", write(EncodedString{"AB"}));
    const DoublingEncoding doubling;
    EXPECT_EQ(&kBase64Encoding, &setCurrentEncoding(&doubling));
    EXPECT_EQ("AABB", write(EncodedString{"AB"}));
    EXPECT_EQ("AB", read<EncodedString>("AABB").bytes);
    // Null brings base64 back. This has to happen before the test ends, because the encoding in
    // use until here is a local object of the test.
    EXPECT_EQ(&doubling, &setCurrentEncoding(nullptr));
    EXPECT_EQ(&kBase64Encoding, &currentEncoding());
}

TEST(ValueTextForms, FuturesAreWrittenAsTheirValueAndReadAsCompletedFutures)
{
    auto* held = new Threading::Detail::NoFuture<uint64>(42);
    IdFuture future = owned<Threading::IFuture<uint64>>(held);
    EXPECT_EQ("42", write(future));
    // This extra reference keeps the old future alive once the pointer lets go of it, so that its
    // count can still be read: 2 before the read, 1 after.
    held->addRef();
    EXPECT_EQ(2, held->referenceCount());
    future = read<IdFuture>("7", future);
    EXPECT_EQ(1, held->referenceCount()) << "the future held before is released";
    held->release();
    ASSERT_TRUE(future);
    EXPECT_TRUE(future->wait(0));
    EXPECT_EQ(7u, future->get());
    EXPECT_EQ("", write(IdFuture()));

    ServiceInfo info;
    info.url.bytes = "ipc:///tmp/varn_server_1_0_0";
    const Core::String text = write(info);
    ServiceInfoFuture answer = read<ServiceInfoFuture>(text);
    ASSERT_TRUE(answer);
    EXPECT_EQ(info, answer->get());
    EXPECT_EQ(text, write(answer));
}

TEST(ValueTextForms, NoFutureRunsAContinuationAtOnceOnTheCallersThread)
{
    IPtr<Threading::IFuture<int32>> future =
        owned<Threading::IFuture<int32>>(new Threading::Detail::NoFuture(5));
    std::thread::id ranOn;
    int32 seen = 0;
    // The lambda captures locals by reference and the checks follow without a wait; both count on
    // then() running it before it returns.
    future->then(
        [&](const int32& value)
        {
            ranOn = std::this_thread::get_id();
            seen = value;
        });
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
    EXPECT_EQ(5, seen);
    EXPECT_TRUE(future->wait(0));
    EXPECT_TRUE(future->isKept());
}

// A value type with list fields, to see which fields get list serializers.
class Tagged
{
public:
    virtual ~Tagged() = default;
    virtual RTK::TypeId reflectedTypeId() const { return registerType(); }
    static RTK::TypeId registerType() { return RTK::registerReflectedClass<Tagged, SelfDescriber<Tagged>>(); }
    static void describe(RTK::ReflectedType& type)
    {
        type.setName("tagged");
        RTK::declareField(type, "tags", &Tagged::tags);
        RTK::declareField(type, "paths", &Tagged::paths);
        RTK::declareField(type, "count", &Tagged::count);
    }

    Structures::StringList tags;
    std::vector<Core::Path> paths; // not a declared list: no serializer
    int32 count = 0;
};

TEST(ValueTextForms, ListFieldsGetAListSerializerOverTheirElementForm)
{
    STK::XML::DefaultSerialization<Object> format;
    format.registerSerializers();
    // The list type is unknown until a value type with such a field is added; addValueType then
    // brings in the serializer for it.
    EXPECT_EQ(nullptr, format.serializer(RTK::typeIdOf<Structures::StringList>()));
    format.addValueType(*RTK::TypeRepository::reflectedType(Tagged::registerType()));

    const STK::FieldTable* table = format.fieldTable(Tagged::registerType());
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(1u, table->count("count"));
    EXPECT_EQ(0u, table->count("paths"));
    ASSERT_EQ(1u, table->count("tags"));
    const STK::IValueSerializer& list = *table->at("tags");
    EXPECT_EQ(&list, format.serializer(RTK::typeIdOf<Structures::StringList>()));
    EXPECT_EQ(RTK::typeIdOf<Structures::StringList>(), list.typeId());

    // A middle empty element leaves two bars in a row, but a leading one leaves no trace: {"",
    // "a"} is written as "a".
    const struct
    {
        Structures::StringList value;
        const char* text;
    } written[] = {{{"a", "", "b"}, "a||b"}, {{"", "a"}, "a"}, {{}, ""}};
    for (const auto& w : written)
    {
        Core::String text = "stale";
        EXPECT_TRUE(list.toText(&w.value, text));
        EXPECT_EQ(w.text, text);
    }

    // Blank text leaves the list alone; other text replaces it, so "keep" is gone after "x||y".
    // Number lists append instead, and skip the empty parts that are kept here.
    Structures::StringList value{"keep"};
    EXPECT_TRUE(list.fromText(" \t\r\n", &value));
    EXPECT_EQ(Structures::StringList{"keep"}, value);
    EXPECT_TRUE(list.fromText("x||y", &value));
    EXPECT_EQ((Structures::StringList{"x", "", "y"}), value);
}

TEST(ValueTextForms, TheRegistryFormatKnowsEveryRecordFieldAndElementName)
{
    const XML& format = XML::instance();
    for (const char* name : {"services-document", "services", "service-record", "processes-document",
                             "processes", "process-record", "clients", "client-record"})
    {
        const RTK::IReflectedType* type = format.recordType(name);
        ASSERT_NE(nullptr, type) << name;
        const STK::FieldTable* table = format.fieldTable(type->id());
        ASSERT_NE(nullptr, table) << name;
        // A field whose type has no serializer is missing from the table, as with paths above, so
        // a record field of such a type fails here by name.
        for (const RTK::IField* field : type->fields())
            EXPECT_EQ(1u, table->count(field->name())) << name << " " << field->name();
        EXPECT_NE(nullptr, format.prototype(type->id())) << name;
    }
    EXPECT_EQ(nullptr, format.recordType("object"));
    EXPECT_EQ(nullptr, format.recordType("Service-record"));
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
