/*
 * Checks how a FUrl is parsed, printed, escaped, copied and saved, and how the native file system
 * opens streams for it. Small helpers turn its String parts into UTF-16 so that they can be
 * compared with literals. The fixture makes sure that four protocols are registered, and the tests
 * build on what these answer: a default port of 99, a factory that makes no handler, a handler
 * that serves the URL's own file part from memory, and the file protocol. Two tests store a URL
 * and read it back, once as archive bytes and once as attributes.
 */
#include "framework/filesystem/native/furlfilehandler.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

// The text widened to UTF-16 units.
std::u16string wideTextOf(const String& text)
{
    // The conversion changes the String in place, so it runs on a copy and leaves the caller's
    // text as it was.
    String wide(text);
    wide.toWideString();
    return wide.isEmpty() ? std::u16string() : std::u16string(PathUnits::of(wide));
}

// getText leaves out the user and the password. Two URLs that differ just in these give the same
// text here, so tests that care about them compare getUser and getPassword as well.
std::u16string urlText(const FUrl& url)
{
    String text;
    url.getText(text);
    return wideTextOf(text);
}

// Opens a memory stream holding the URL's file part.
class MemoryUrlHandler : public FUrlHandler
{
public:
    using FUrlHandler::FUrlHandler;

    bool open() override
    {
        String bytes(url->getFile());
        bytes.toMultiByte(kCP_Utf8);
        auto* memory = new FMemoryStream;
        memory->writeRaw(bytes.text8(), bytes.length());
        // Writing leaves the position behind the last byte. Without the rewind a reader would
        // start at the end and get nothing.
        memory->seek(0, FStream::kSeekSet);
        // The handler holds one reference to its stream, so opening again has to give up the
        // earlier stream before the member is replaced.
        if (stream) stream->release();
        stream = memory;
        return true;
    }
    bool close() override { return false; }
};

// "proto" answers 99 when a URL names no port; "nohandler" makes no handler; "memory"
// opens its file part.
void registerTestProtocols()
{
    // SetUp calls this before each test, but the protocols are registered through static functions
    // and stay for the whole process, so the work is done once.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // A null factory here and a factory that returns null on the next line are two
            // different ways to end up without a handler. EqualityCopiesAndHandlers checks both.
            FUrl::registerProtocol(String(u"proto"), 99, nullptr);
            FUrl::registerProtocol(String(u"nohandler"), 0, [](FUrl*) -> FUrlHandler* { return nullptr; });
            FUrl::registerProtocol(String(u"memory"), 0,
                                   [](FUrl* url) -> FUrlHandler* { return new MemoryUrlHandler(url); });
            FUrlFileHandler::registerFileProtocol();
        });
}

class UrlTest : public ::testing::Test
{
protected:
    void SetUp() override { registerTestProtocols(); }
};

TEST_F(UrlTest, ParsesUrlTextsIntoTheirParts)
{
    struct Case
    {
        const char16* text;
        const char16* protocol;
        const char16* host;
        uint16 port;
        const char16* file;
        const char16* user;
        const char16* password;
    };
    // Without "://" the text before the colon is the host and the protocol stays empty. Outer
    // blanks are trimmed, and the slash after the host is not part of the file. A port that is no
    // number gives 0, not the default 99. A user without a password is dropped. 70000 does not fit
    // into 16 bits and wraps to 70000 - 65536 = 4464.
    const Case cases[] = {
        {u"Example:80", u"", u"Example", 80, u"", u"", u""},
        {u"  proto://u:pw@host:8080/a/b/c.txt ", u"proto", u"host", 8080, u"a/b/c.txt", u"u", u"pw"},
        {u"proto://host/x", u"proto", u"host", 99, u"x", u"", u""},
        {u"proto://host:abc/x", u"proto", u"host", 0, u"x", u"", u""},
        {u"proto://someone@host", u"proto", u"host", 99, u"", u"", u""},
        {u"proto://h:70000", u"proto", u"h", static_cast<uint16>(70000), u"", u"", u""},
    };
    for (const Case& c : cases)
    {
        const FUrl url(c.text);
        // The length of the input is printed to tell the rows apart when a check fails, as the
        // UTF-16 text itself is awkward to print: 10 means "Example:80", 20 means the row with
        // "someone".
        EXPECT_EQ(wideTextOf(url.getProtocol()), c.protocol) << wideTextOf(String(c.text)).size();
        EXPECT_EQ(wideTextOf(url.getHost()), c.host);
        EXPECT_EQ(url.getPort(), c.port);
        EXPECT_EQ(wideTextOf(url.getFile()), c.file);
        EXPECT_EQ(wideTextOf(url.getUser()), c.user);
        EXPECT_EQ(wideTextOf(url.getPassword()), c.password);
    }
}

TEST_F(UrlTest, DerivesPathPartsAndNeverShowsThePassword)
{
    struct Case
    {
        const char16* text;
        const char16* folder;
        const char16* name;
        uint16 kind;
        const char16* fullText;
    };
    // The folder is the text before the last name, without a closing slash. Port 0 is left out of
    // the text while 8080 is printed; the rows spell out ":0" because "proto" would otherwise
    // supply 99. A URL with an empty file part counts as a folder with an empty name, and its full
    // text still ends in a slash.
    const Case cases[] = {
        {u"proto://u:pw@host:8080/a/b/c.txt", u"proto://host:8080/a/b", u"c.txt", kPathFile,
         u"proto://host:8080/a/b/c.txt"},
        {u"proto://host:0/docs/", u"proto://host", u"docs", kPathFolder, u"proto://host/docs/"},
        {u"proto://h:0", u"proto://h", u"", kPathFolder, u"proto://h/"},
        {u"proto://h:8080", u"proto://h:8080", u"", kPathFolder, u"proto://h:8080/"},
    };
    for (const Case& c : cases)
    {
        const FUrl url(c.text);
        EXPECT_EQ(wideTextOf(url.getFolder()), c.folder);
        EXPECT_EQ(wideTextOf(url.getName()), c.name);
        EXPECT_EQ(url.isFolder(), c.kind == kPathFolder);
        EXPECT_EQ(urlText(url), c.fullText);
    }

    const FUrl file(u"file:///Users/a/b.wav");
    EXPECT_EQ(urlText(file), u"file:///Users/a/b.wav");
    EXPECT_EQ(wideTextOf(file.getName()), u"") << "a file URL parsed from text sets only its file part";
    // Built from its parts, the same address does get a folder and a name, unlike the parsed one
    // above. Null is accepted for the user and the password.
    const FUrl built("file", "", 0, u"/Users/a/b.wav", nullptr, nullptr);
    EXPECT_EQ(wideTextOf(built.getFolder()), u"file:///Users/a");
    EXPECT_EQ(wideTextOf(built.getName()), u"b.wav");
    EXPECT_TRUE(built.isFile());
}

TEST_F(UrlTest, ConstructorsTrimAndTakeTheDefaultPort)
{
    // No port is passed, so it comes from the registration of "proto". The unregistered protocol
    // further down has no default and gets 0.
    const FUrl url("proto", " host ", u" a/b ");
    EXPECT_EQ(wideTextOf(url.getHost()), u"host");
    EXPECT_EQ(wideTextOf(url.getFile()), u"a/b");
    EXPECT_EQ(url.getPort(), 99);
    EXPECT_EQ(FUrl("unknown", "h", u"").getPort(), 0);
}

TEST_F(UrlTest, EscapesAndUnescapesBytes)
{
    struct Case
    {
        const char16* text;
        const char16* escaped;
    };
    // Escaping works on the UTF-8 bytes and writes lowercase hex digits: U+00E9 is the two bytes
    // C3 A9 and becomes "%c3%a9". The fourth row lists characters that pass unchanged. The percent
    // sign itself must be escaped, or the round trip would take it for the start of a code.
    const Case escapes[] = {
        {u"a b#c", u"a%20b%23c"},
        {u"\u00e9", u"%c3%a9"},
        {u"\t", u"%09"},
        {u"&+-./=?_~aZ09", u"&+-./=?_~aZ09"},
        {u"%,:;<>@[\\]^`{|}", u"%25%2c%3a%3b%3c%3e%40%5b%5c%5d%5e%60%7b%7c%7d"},
    };
    for (const Case& c : escapes)
    {
        String text(c.text);
        FUrl::escape(text);
        EXPECT_EQ(wideTextOf(text), c.escaped);
        FUrl::unescape(text);
        EXPECT_EQ(wideTextOf(text), c.text) << "round trip";
    }

    // Digits that are not hexadecimal count as 0, so the three characters shrink to one zero byte.
    // The length and the byte are checked directly, since a zero would end a text comparison
    // early.
    String bad("%zz");
    FUrl::unescape(bad);
    ASSERT_EQ(bad.length(), 1);
    EXPECT_EQ(bad.getChar8(0), 0);
    // The missing second digit counts as 0 too: "%4" at the end is read as 0x40, which is '@'.
    String shortEnd("a%4");
    FUrl::unescape(shortEnd);
    EXPECT_EQ(wideTextOf(shortEnd), u"a@");
    // "%25" gives '%' and the "41" behind it is copied as it stands. A second pass would wrongly
    // turn "%41" into "A".
    String twice(u"%2541");
    FUrl::unescape(twice);
    EXPECT_EQ(wideTextOf(twice), u"%41") << "a decoded '%' is not decoded again";
}

TEST_F(UrlTest, WalksUpAndDownItsFilePart)
{
    FUrl url("proto", "h", u"x");
    // appendName escapes the name, puts a slash before it when the file part lacks one, and closes
    // a folder with a slash. The next append finds that slash and adds no second one, which gives
    // "x/a%20b/c".
    url.appendName(u"a b", kPathFolder);
    EXPECT_EQ(wideTextOf(url.getFile()), u"x/a%20b/");
    EXPECT_EQ(wideTextOf(url.getName()), u"a%20b");
    url.appendName(u"c", kPathFile);
    EXPECT_EQ(wideTextOf(url.getFile()), u"x/a%20b/c");

    // Taking a name off a folder keeps the slash of its parent, so "a/b/" becomes "a/" and is
    // still a folder.
    FUrl folder("proto", "h", u"a/b/");
    EXPECT_TRUE(folder.removeLastName());
    EXPECT_EQ(wideTextOf(folder.getFile()), u"a/");
    // Removing the last remaining name leaves the root, which counts as a folder. A further
    // removal answers false, so a loop that walks upwards comes to an end.
    FUrl single("proto", "h", u"a");
    EXPECT_TRUE(single.removeLastName());
    EXPECT_EQ(wideTextOf(single.getFile()), u"");
    EXPECT_TRUE(single.isRoot());
    EXPECT_TRUE(single.isFolder());
    EXPECT_FALSE(single.removeLastName());

    // setName escapes the name but changes just the path's name. Afterwards getName and getFile
    // differ, so appendName and removeLastName are the calls that move the URL itself.
    FUrl named("proto", "h", u"a/b");
    named.setName(u"c d");
    EXPECT_EQ(wideTextOf(named.getName()), u"c%20d");
    EXPECT_EQ(wideTextOf(named.getFile()), u"a/b") << "the URL parts stay";
}

TEST_F(UrlTest, EqualityCopiesAndHandlers)
{
    FUrl a(u"proto://u:pw@h:1/x");
    FUrl b(a);
    EXPECT_TRUE(a.isEqual(&b));
    FUrl other(u"proto://u:other@h:1/x");
    EXPECT_FALSE(a.isEqual(&other)) << "the password counts";
    // The plain path has the same visible text as the URL but is another kind of path, and that is
    // enough to make them unequal.
    const FPath plain(u"proto://h:1/x");
    EXPECT_FALSE(a.isEqual(&plain));

    EXPECT_FALSE(a.getHandler()) << "a protocol whose factory is null has no handler";
    EXPECT_FALSE(FUrl(u"nohandler://h/x").getHandler());
    FUrl file(u"file:///tmp/x");
    ASSERT_TRUE(file.getHandler());
    // A handler holds an open stream, so two URLs sharing one would disturb each other's reading
    // position and closing.
    FUrl copy(file);
    EXPECT_NE(copy.handlerOf(), nullptr);
    EXPECT_NE(copy.handlerOf(), file.handlerOf()) << "a copy gets its own handler";
    copy.assign(a);
    EXPECT_EQ(copy.handlerOf(), nullptr) << "assigning a URL without handler drops it";
}

// Reads with the version of the user and password fields.
class VersionedArchive : public TestArchive
{
public:
    // The version has to be set before the archive is used, because restore decides by it whether
    // the user and password fields follow the file part. Mode 1 is used for writing below and mode
    // 0 for reading.
    VersionedArchive(FStream* stream, int32 mode, int32 archiveVersion) : TestArchive(stream, mode, nullptr)
    {
        setVersion(archiveVersion);
    }
};

// Copies the whole content, wherever the stream's position stands.
std::vector<uint8> bytesOf(FMemoryStream& stream)
{
    return std::vector<uint8>(stream.getData(), stream.getData() + stream.getSize());
}

TEST_F(UrlTest, ArchiveFormBytesLeaveThePasswordEmpty)
{
    FUrl url(u"p://u:pw@h:258/f");
    Ref<FMemoryStream> stream(new FMemoryStream);
    VersionedArchive writer(stream.get(), 1, 1);
    ASSERT_TRUE(url.store(&writer));
    // A text is stored as a four-byte length, low byte first, and then its bytes. The length 5
    // covers the letter, a closing zero and the three bytes of the UTF-8 byte order mark. Port 258
    // is 0x0102 and is also written low byte first. An empty text is just the length 0.
    const std::vector<uint8> expected = {
        0x05, 0,    0, 0, 'p', 0, 0xEF, 0xBB, 0xBF, // protocol
        0x05, 0,    0, 0, 'h', 0, 0xEF, 0xBB, 0xBF, // host
        0x02, 0x01,                                 // port 258
        0x05, 0,    0, 0, 'f', 0, 0xEF, 0xBB, 0xBF, // file
        0x05, 0,    0, 0, 'u', 0, 0xEF, 0xBB, 0xBF, // user
        0,    0,    0, 0,                           // password, always empty
    };
    EXPECT_EQ(bytesOf(*stream), expected);

    stream->seek(0, FStream::kSeekSet);
    FUrl current;
    VersionedArchive reader(stream.get(), 0, 1);
    ASSERT_TRUE(current.restore(&reader));
    EXPECT_EQ(urlText(current), u"p://h:258/f");
    EXPECT_EQ(wideTextOf(current.getUser()), u"u");

    // The same bytes are read again as version 0. This reader stops after the file part and leaves
    // the user and password fields unread, yet the name is still derived from the file.
    stream->seek(0, FStream::kSeekSet);
    FUrl old;
    VersionedArchive oldReader(stream.get(), 0, 0);
    ASSERT_TRUE(old.restore(&oldReader));
    EXPECT_EQ(wideTextOf(old.getUser()), u"") << "version 0 ends after the file part";
    EXPECT_EQ(wideTextOf(old.getName()), u"f");

    // Twelve bytes hold the nine of the protocol and three of the four length bytes of the host,
    // so the data ends inside a field and restore must report the failure.
    Ref<FMemoryStream> cut(new FMemoryStream);
    cut->writeRaw(stream->getData(), 12);
    cut->seek(0, FStream::kSeekSet);
    FUrl broken;
    VersionedArchive cutReader(cut.get(), 0, 1);
    EXPECT_FALSE(broken.restore(&cutReader));
}

TEST_F(UrlTest, AttributeFormWritesNoPasswordButReadsAnOldOne)
{
    FUrl url(u"proto://u:pw@h/a");
    FAttributes attributes;
    ASSERT_TRUE(url.storeAttributes(&attributes));
    String value;
    // The key is missing altogether, not stored with an empty value.
    EXPECT_FALSE(attributes.getString("Password", value));
    EXPECT_TRUE(attributes.getString("User", value));
    int64 port = 0;
    // The text names no port, but the default taken while parsing is written out, so the stored
    // form does not depend on the registration.
    EXPECT_TRUE(attributes.getInt("Port", port));
    EXPECT_EQ(port, 99);

    // Empty parts leave no key behind.
    FAttributes empty;
    FUrl noFile(u"proto://h");
    noFile.storeAttributes(&empty);
    EXPECT_FALSE(empty.getString("File", value));
    EXPECT_FALSE(empty.getString("User", value));

    // Adds by hand the key that storeAttributes leaves out, to show that restoreAttributes still
    // takes it when it is there.
    attributes.setUnicode("Password", u"old");
    FUrl restored;
    ASSERT_TRUE(restored.restoreAttributes(&attributes));
    EXPECT_EQ(urlText(restored), urlText(url));
    EXPECT_EQ(wideTextOf(restored.getUser()), u"u");
    EXPECT_EQ(wideTextOf(restored.getPassword()), u"old");
}

TEST_F(UrlTest, NativeFileSystemTakesFileUrlsAndOpensOthersThroughTheirHandler)
{
    TemporaryFolder folder;
    // The name on disk has a real space while the URL has "%20", so the file is found only if the
    // path is decoded first.
    writeFile(folder.path + "/a b.txt", "hello");
    const std::u16string escaped = u"file://" + wideTextOf(String(folder.path.c_str())) + u"/a%20b.txt";

    FUrl file(escaped.c_str());
    FNFileSystem& native = nativeFileSystem();
    EXPECT_TRUE(native.exists(&file)) << "the decoded path is asked";
    EXPECT_EQ(native.getSize(&file), 5);
    FStream* read = native.openReadStream(&file, 0);
    ASSERT_NE(read, nullptr);
    native.closeStream(read);

    // Any other URL needs the URL bit and a handler.
    FUrl memory(u"memory://h/xyz");
    // Mode 0 was enough for the file URL above, but here the handler may not be used.
    EXPECT_EQ(native.openReadStream(&memory, 0), nullptr);
    FStream* fromHandler = native.openReadStream(&memory, 1);
    ASSERT_NE(fromHandler, nullptr);
    EXPECT_EQ(fromHandler->tell(), 0);
    char three[3] = {};
    EXPECT_EQ(fromHandler->readRaw(three, 3), 3);
    EXPECT_EQ(std::string(three, 3), "xyz");
    // The caller owns a reference to the stream it got from the handler and gives it back itself.
    fromHandler->release();
    // The protocol begins with "file" but is not registered, so a comparison of just the first
    // letters would be caught here.
    FUrl unknown(u"fileish://h/x");
    EXPECT_EQ(native.openReadStream(&unknown, 1), nullptr);

    FUrl viaHandler("file", "", 0, escaped.c_str() + 7, nullptr, nullptr);
    FStream* stream = native.openUrlStream(&viaHandler);
    ASSERT_NE(stream, nullptr);
    char bytes[5] = {};
    EXPECT_EQ(stream->readRaw(bytes, 5), 5);
    EXPECT_EQ(std::string(bytes, 5), "hello");
    EXPECT_EQ(viaHandler.handlerOf()->getSize(), 5);
    EXPECT_TRUE(viaHandler.handlerOf()->close());
    EXPECT_FALSE(viaHandler.handlerOf()->close()) << "nothing left to close";
    // The handler's close gave up the handler's own hold on the stream. The reference returned by
    // openUrlStream is separate and still has to be released.
    stream->release();
}

} // namespace
} // namespace Quelmarsh
