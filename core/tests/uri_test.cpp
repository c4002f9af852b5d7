/*
 * Pins down how URIs are parsed from two kinds of text, printed in canonical form, split into
 * query items and turned into archive strings. Most tests walk a table of inputs and expected
 * results. Parsing tests compare the five components through expectParts, while printing tests
 * build their URIs from components with makeUri, so that a parser error cannot hide a printing
 * error. One test then joins both directions by reading printed text back.
 */
#include "core/uri.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::Core
{
namespace
{

// The brace lists in the tables fill these by position, so reordering the fields would silently
// change what the cases mean.
struct Expected
{
    const char* scheme;
    const char* authority;
    const char* path;
    const char* query;
    const char* fragment;
};

void expectParts(const Expected& expected, const URI& uri)
{
    EXPECT_EQ(expected.scheme, uri.scheme());
    EXPECT_EQ(expected.authority, uri.authority());
    EXPECT_EQ(expected.path, uri.path().text());
    EXPECT_EQ(expected.query, uri.query());
    EXPECT_EQ(expected.fragment, uri.fragment());
}

// Sets the components one by one instead of parsing a text. A path such as "a:b" therefore stays a
// path and is not split into a scheme and a rest.
URI makeUri(const char* scheme, const char* authority, const char* path, const char* query,
            const char* fragment)
{
    URI uri;
    uri.scheme() = scheme;
    uri.authority() = authority;
    uri.setPath(path);
    uri.query() = query;
    uri.fragment() = fragment;
    return uri;
}

TEST(URI, FromString)
{
    struct Case
    {
        const char* text;
        Expected parts;
        // The printed form can differ from the input: a drive path gains a leading slash, so the
        // drive letter does not stand where a scheme would.
        const char* canonical;
    } cases[] = {
        {"/Users/me/Music/a.wav", {"", "", "/Users/me/Music/a.wav", "", ""}, "/Users/me/Music/a.wav"},
        {"C:/Music/a.wav", {"", "", "C:/Music/a.wav", "", ""}, "/C:/Music/a.wav"},
        {"C:\\Music\\a.wav", {"", "", "C:/Music/a.wav", "", ""}, "/C:/Music/a.wav"},
        {"C:", {"", "", "C:", "", ""}, "/C:"},
        {"//server/share/a", {"", "", "//server/share/a", "", ""}, "//server/share/a"},
        {"\\\\server\\share\\a", {"", "", "//server/share/a", "", ""}, "//server/share/a"},
        {"file:///Users/me/a", {"file", "", "/Users/me/a", "", ""}, "file:/Users/me/a"},
        {"file://server/share", {"file", "", "/share", "archive=server", ""}, "file:/share?archive=server"},
        {"vfs://lib/x.pack//x", {"vfs", "", "/x", "archive=/lib/x.pack", ""}, "vfs:/x?archive=/lib/x.pack"},
        {"vfs:///lib/x.pack//x", {"vfs", "", "/lib/x.pack/x", "", ""}, "vfs:/lib/x.pack/x"},
        {"vfs://lib", {"vfs", "", "/", "archive=lib", ""}, "vfs:/?archive=lib"},
        {"FILE:/a", {"file", "", "/a", "", ""}, "file:/a"},
        {"c:foo", {"c", "", "foo", "", ""}, "c:foo"},
        {"1x:/a", {"", "", "", "", ""}, ""},
        {"a b:/x", {"", "", "", "", ""}, ""},
        {"/a/b?dropped#too", {"", "", "/a/b", "", ""}, "/a/b"},
        {" /a/./b/../c\n", {"", "", "/a/c", "", ""}, "/a/c"},
        {"/x%20y", {"", "", "/x y", "", ""}, "/x y"},
        {":/a", {"", "", "/a", "", ""}, "/a"},
        {"", {"", "", "", "", ""}, ""},
    };
    for (const Case& c : cases)
    {
        // Names the input in failure messages, which would otherwise point only at the shared
        // lines in expectParts.
        SCOPED_TRACE(c.text);
        const URI uri = URI::fromString(c.text);
        expectParts(c.parts, uri);
        EXPECT_EQ(c.canonical, uri.toString());
    }
}

TEST(URI, FromUriText)
{
    // Unlike fromString, the constructor keeps a query. A '#' starts a fragment only after a
    // query: "a/b#c" is all path, while "a?b#c" has three parts. Incomplete or non-hex escapes
    // such as "%4" and "%zz" stay as they are.
    struct Case
    {
        const char* text;
        bool accepted;
        Expected parts;
    } cases[] = {
        {"a/b#c", true, {"", "", "a/b#c", "", ""}},
        {"a?b#c", true, {"", "", "a", "b", "c"}},
        {"x://host", true, {"x", "host", "", "", ""}},
        {"x://host/p", true, {"x", "host", "/p", "", ""}},
        {"/%41%4a", true, {"", "", "/AJ", "", ""}},
        {"/a%", true, {"", "", "/a%", "", ""}},
        {"/a%4", true, {"", "", "/a%4", "", ""}},
        {"/a%zz", true, {"", "", "/a%zz", "", ""}},
        {"HTTP://Host/a?q=%3F#f%23", true, {"http", "Host", "/a", "q=?", "f#"}},
        {"file:/a/../b", true, {"file", "", "/b", "", ""}},
        {"\t x:y \r", true, {"x", "", "y", "", ""}},
        {"?only", true, {"", "", "", "only", ""}},
        {"a/b:c", true, {"", "", "a/b:c", "", ""}},
        {"1x:/a", false, {"", "", "", "", ""}},
        {"-:/a", false, {"", "", "", "", ""}},
        {"a_b:/a", false, {"", "", "", "", ""}},
        {"a+b-c.d:/a", true, {"a+b-c.d", "", "/a", "", ""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected answer, so a constructor that leaves the flag
        // unset fails the check.
        bool accepted = !c.accepted;
        const URI uri(c.text, &accepted);
        EXPECT_EQ(c.accepted, accepted);
        expectParts(c.parts, uri);
    }
}

TEST(URI, ToString)
{
    // Without a scheme, "a:b" prints as "./a:b", because the part before the colon would read as a
    // scheme. "a/b:c" needs no such prefix, as a slash comes before its colon.
    struct Case
    {
        URI uri;
        const char* text;
    } cases[] = {
        {makeUri("x", "host", "p", "", ""), "x://host/p"},
        {makeUri("x", "host", "/p", "", ""), "x://host/p"},
        {makeUri("x", "host", "", "q", ""), "x://host?q"},
        {makeUri("", "", "a:b", "", ""), "./a:b"},
        {makeUri("s", "", "a:b", "", ""), "s:a:b"},
        {makeUri("", "", "a/b:c", "", ""), "a/b:c"},
        {makeUri("", "", "C:/x", "", ""), "/C:/x"},
        {makeUri("", "", "/a#b", "", ""), "/a#b"},
        {makeUri("", "", "/p", "a%b", "f?g"), "/p?a%b#f?g"},
        {makeUri("", "", "", "", "f"), "#f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.uri.toString());
}

TEST(URI, CanonicalTextReadsBack)
{
    // The path "a:b" prints as "./a:b", so this case also needs the parser to drop the "./" again.
    const URI cases[] = {
        makeUri("x", "host", "/p", "q", "f"),
        makeUri("", "", "/a#b", "", ""),
        makeUri("", "", "a:b", "", ""),
        makeUri("file", "", "/Users/me/a", "archive=/lib/x.pack", ""),
    };
    for (const URI& uri : cases)
    {
        SCOPED_TRACE(uri.toString());
        EXPECT_EQ(uri, URI(uri.toString()));
    }
    // Without a query, a fragment reads back as part of the path.
    const URI fragmentOnly = URI(makeUri("", "", "/a", "", "f").toString());
    EXPECT_EQ("/a#f", fragmentOnly.path().text());
    EXPECT_EQ("", fragmentOnly.fragment());
}

TEST(URI, QueryItems)
{
    // Both '&' and ';' separate items. A repeated key keeps its last value, a value ends at a
    // second '=', and an empty piece counts as an item with an empty key.
    struct Case
    {
        const char* query;
        URI::QueryItems items;
    } cases[] = {
        {"a=1&b=2;c", {{"a", "1"}, {"b", "2"}, {"c", ""}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"a=1=2", {{"a", "1"}}},
        {"a=&&b", {{"a", ""}, {"", ""}, {"b", ""}}},
        {"archive=/lib/x.pack", {{"archive", "/lib/x.pack"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.items, makeUri("", "", "", c.query, "").queryItems()) << c.query;
}

TEST(URI, ToArchiveString)
{
    // The archive item of the query moves back into the location. The file scheme joins archive
    // and inner path with one slash, vfs with two. Without an archive item, query and fragment are
    // dropped, as in "file:/a".
    struct Case
    {
        URI uri;
        const char* text;
    } cases[] = {
        {makeUri("file", "", "/x", "archive=/lib/x.pack", ""), "file:///lib/x.pack/x"},
        {makeUri("vfs", "", "/x", "archive=/lib/x.pack", ""), "vfs:///lib/x.pack//x"},
        {makeUri("file", "", "", "archive=/lib/x.pack", ""), "file:///lib/x.pack"},
        {makeUri("vfs", "", "", "archive=/lib/x.pack", ""), "vfs:///lib/x.pack"},
        {makeUri("kvq", "", "/x", "archive=/C:/lib/x.kvq", ""), "kvq://C:/lib/x.kvq/x"},
        {makeUri("file", "", "x", "archive=/lib", ""), "file:///lib/x"},
        {makeUri("file", "", "/a", "other=1", "f"), "file:/a"},
        {makeUri("", "", "C:/a", "", ""), "C:/a"},
        {makeUri("file", "", "/C:/a", "", ""), "file:/C:/a"},
        {makeUri("x", "host", "/p", "archive=/a", ""), "x://host/p?archive=/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.uri.toArchiveString());
}

TEST(URI, Equality)
{
    EXPECT_EQ(URI::fromString("/a"), URI("/a"));
    EXPECT_NE(URI("/a?x"), URI("/a?y"));
    EXPECT_NE(URI("s:/a"), URI("/a"));
    // Rejected text yields the same value as a default-constructed URI, with no component left
    // over.
    EXPECT_EQ(URI(), URI::fromString("1x:/a"));
}

} // namespace
} // namespace Quelmarsh::Core
