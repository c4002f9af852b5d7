/*
 * Tests the XML writer by comparing the bytes it puts into a memory stream and the codes its calls
 * return. A writer is closed, open or failed: open starts a document, a bad argument or a refused
 * write fails it, and close ends any state and makes it usable again. Calls answer 0 on success, 1
 * when refused or failed, 2 for opening without a stream and 5 when no stream is held. The last
 * tests cover the functions that create writers and parsers and the provider behind them.
 */
#include "base/tests/vectorstream.h"
#include "core/locator.h"
#include "system/xml/makers.h"
#include "system/xml/writer.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::Xml
{
namespace
{

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A vector stream that counts the references the writer holds.
class CountedStream : public Testing::VectorStream
{
public:
    // The stream belongs to the test, so release just counts down and deletes nothing. The count
    // starts at 1 for the test itself, and a writer that holds the stream brings it to 2.
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override { return uint32(--references); }
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }

    int references = 1;
};

class WriterTest : public ::testing::Test
{
protected:
    int32 open(int32 options, const Core::String& doctype = {})
    {
        return writer->open(IPtr<IBStream>(&stream), options, doctype);
    }
    // The document after the declaration line.
    std::string body() const
    {
        const std::string all = stream.text();
        return all.starts_with(kDeclaration) ? all.substr(std::string(kDeclaration).size()) : all;
    }
    // After a failing call every later one answers 1, close too.
    void expectFailed()
    {
        // Answer 1 is what tells a failed writer from a closed one, whose calls answer 5. The
        // final close gives up the stream, so this can be called once per failure.
        EXPECT_EQ(writer->startElement("x"), 1);
        EXPECT_EQ(writer->text("x", false), 1);
        EXPECT_EQ(writer->endElement(), 1);
        EXPECT_EQ(writer->close(), 1);
        EXPECT_EQ(stream.references, 1) << "close gives up the stream";
    }

    // Declared before writer and so destroyed after it: a test may end with the writer still
    // holding the stream.
    CountedStream stream;
    IPtr<IWriter> writer = owned<IWriter>(new Writer());
};

TEST_F(WriterTest, IndentedLayoutPutsEachPieceOnItsOwnLine)
{
    ASSERT_EQ(open(IWriter::kIndent), 0);
    EXPECT_EQ(writer->startElement("a"), 0);
    EXPECT_EQ(writer->startElement("b"), 0);
    EXPECT_EQ(writer->text("x", true), 0);
    EXPECT_EQ(writer->endElement(), 0);
    EXPECT_EQ(writer->endElement(), 0);
    EXPECT_EQ(writer->close(), 0);
    // Text is indented one level deeper than its element, so x gets two tabs. The document ends
    // with a line feed.
    EXPECT_EQ(stream.text(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n\t<b>\n\t\tx\n\t</b>\n</a>\n");
}

TEST_F(WriterTest, PlainLayoutWritesNothingBetweenTags)
{
    ASSERT_EQ(open(0), 0);
    writer->startElement("a");
    writer->startElement("b");
    writer->text("x", true);
    writer->endElement();
    writer->endElement();
    EXPECT_EQ(writer->close(), 0);
    // The single line feed belongs to the declaration. Without kIndent none follows the last tag.
    EXPECT_EQ(stream.text(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b>x</b></a>");
}

TEST_F(WriterTest, DeclarationAndDoctypeFollowTheOptions)
{
    ASSERT_EQ(open(IWriter::kNoDeclaration), 0);
    EXPECT_EQ(stream.text(), "");
    writer->close();

    // Each part uses a stream of its own, while the same writer is opened again after its close.
    CountedStream withDoctype;
    ASSERT_EQ(writer->open(IPtr<IBStream>(&withDoctype), IWriter::kNoDeclaration, "plist"), 0);
    EXPECT_EQ(withDoctype.text(), "<!DOCTYPE plist>\n");
    writer->close();

    CountedStream both;
    ASSERT_EQ(writer->open(IPtr<IBStream>(&both), 0, "plist"), 0);
    EXPECT_EQ(both.text(), std::string(kDeclaration) + "<!DOCTYPE plist>\n");
    writer->close();
}

TEST_F(WriterTest, AttributeValuesAreEscapedAndTextsWhenAsked)
{
    ASSERT_EQ(open(IWriter::kNoDeclaration), 0);
    writer->startElement("a");
    EXPECT_EQ(writer->attribute("v", "&<>\"'\n\t\r"), 0);
    EXPECT_EQ(writer->text("<&>", true), 0);
    EXPECT_EQ(writer->text("<b/>", false), 0);
    EXPECT_EQ(writer->close(), 0);
    // Line feed, tab and carriage return become character references, the first in decimal and the
    // other two in hexadecimal. Text passed with false goes out as it is, so <b/> arrives as
    // markup.
    EXPECT_EQ(stream.text(), "<a v=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x9;&#xD;\">&lt;&amp;&gt;<b/></a>");
}

TEST_F(WriterTest, IndentedLongTextStaysOnOneLine)
{
    // 200 characters are far more than a usual line, so any wrapping would show.
    const std::string text(200, 'y');
    ASSERT_EQ(open(IWriter::kIndent | IWriter::kNoDeclaration), 0);
    writer->startElement("a");
    EXPECT_EQ(writer->text(text, true), 0);
    EXPECT_EQ(writer->close(), 0);
    EXPECT_EQ(stream.text(), "<a>\n\t" + text + "\n</a>\n");
}

TEST_F(WriterTest, CommentsTakeNoIndentationAndEndALineOnlyWithoutIndent)
{
    ASSERT_EQ(open(IWriter::kIndent | IWriter::kNoDeclaration), 0);
    writer->startElement("a");
    // The text closes the start tag of a. A comment straight after startElement would fail the
    // writer.
    writer->text("t", false);
    EXPECT_EQ(writer->comment("c"), 0);
    writer->close();
    // The comment follows the text directly, and the line feed after it comes from the end tag
    // being put on its own line. In the plain layout below, the comment brings that line feed
    // itself.
    EXPECT_EQ(stream.text(), "<a>\n\tt<!--c-->\n</a>\n");

    CountedStream plain;
    writer->open(IPtr<IBStream>(&plain), IWriter::kNoDeclaration, {});
    writer->startElement("a");
    writer->text("t", false);
    EXPECT_EQ(writer->comment("c"), 0);
    writer->close();
    EXPECT_EQ(plain.text(), "<a>t<!--c-->\n</a>");
}

TEST_F(WriterTest, SecondOpenIsRefusedAndLeavesTheDocumentAlone)
{
    ASSERT_EQ(open(IWriter::kNoDeclaration), 0);
    writer->startElement("a");
    CountedStream other;
    // A refused open must not touch the new stream: nothing is written and no reference is kept.
    // The first document then closes normally, which shows that the refusal did not fail the
    // writer.
    EXPECT_EQ(writer->open(IPtr<IBStream>(&other), 0, "x"), 1);
    EXPECT_EQ(other.text(), "");
    EXPECT_EQ(other.references, 1);
    EXPECT_EQ(writer->close(), 0);
    EXPECT_EQ(stream.text(), "<a />");
}

TEST_F(WriterTest, OpenWithoutStreamAnswersTwo)
{
    EXPECT_EQ(writer->open(IPtr<IBStream>(), 0, {}), 2);
    EXPECT_EQ(open(0), 0) << "the writer is still closed";
}

TEST_F(WriterTest, CallsWithoutStreamAnswerFive)
{
    EXPECT_EQ(writer->startElement("a"), 5);
    EXPECT_EQ(writer->attribute("a", "b"), 5);
    EXPECT_EQ(writer->endElement(), 5);
    EXPECT_EQ(writer->comment("c"), 5);
    EXPECT_EQ(writer->text("t", false), 5);
    // close is the exception: without an open document it answers 1, not 5.
    EXPECT_EQ(writer->close(), 1);
}

TEST_F(WriterTest, StreamIsHeldWhileOpenAndGivenUpAtClose)
{
    ASSERT_EQ(open(0), 0);
    EXPECT_EQ(stream.references, 2);
    writer->close();
    EXPECT_EQ(stream.references, 1);
    // After a clean close the writer is closed, not failed, hence 5.
    EXPECT_EQ(writer->startElement("a"), 5);
}

TEST_F(WriterTest, CloseEndsOpenElementsEmptyOnesShort)
{
    ASSERT_EQ(open(IWriter::kNoDeclaration), 0);
    writer->startElement("a");
    writer->startElement("b");
    writer->endElement();
    writer->startElement("c");
    EXPECT_EQ(writer->close(), 0);
    // close ends c and then a, innermost first. An element without content gets the short form,
    // whether endElement or close ends it.
    EXPECT_EQ(stream.text(), "<a><b /><c /></a>");
}

TEST_F(WriterTest, EndWithoutOpenElementAnswersOneAndKeepsTheWriter)
{
    ASSERT_EQ(open(IWriter::kNoDeclaration), 0);
    // Unlike the calls in the failing cases below, this refusal leaves the writer usable.
    EXPECT_EQ(writer->endElement(), 1);
    EXPECT_EQ(writer->startElement("a"), 0);
    EXPECT_EQ(writer->close(), 0);
}

// Each script puts the writer in the failed state at its last call.
struct FailingCase
{
    const char* what;
    void (*script)(IWriter&);
};

// Derives from WriterTest to reuse its stream, its writer and expectFailed, and adds the case as a
// parameter.
class WriterFailureTest : public WriterTest, public ::testing::WithParamInterface<FailingCase>
{
};

TEST_P(WriterFailureTest, FailsTheWriter)
{
    ASSERT_EQ(open(0), 0);
    // The script checks its own last answer. expectFailed then shows that the failure lasts for
    // the calls that follow.
    GetParam().script(*writer);
    expectFailed();
}

const FailingCase kFailingCases[] = {
    {"empty name", [](IWriter& w) { EXPECT_EQ(w.startElement(""), 1); }},
    {"empty attribute value",
     [](IWriter& w)
     {
         w.startElement("a");
         EXPECT_EQ(w.attribute("n", ""), 1);
     }},
    {"empty attribute name",
     [](IWriter& w)
     {
         w.startElement("a");
         EXPECT_EQ(w.attribute("", "v"), 1);
     }},
    {"empty text",
     [](IWriter& w)
     {
         w.startElement("a");
         EXPECT_EQ(w.text("", false), 1);
     }},
    {"empty comment", [](IWriter& w) { EXPECT_EQ(w.comment(""), 1); }},
    {"attribute after a child",
     [](IWriter& w)
     {
         w.startElement("a");
         w.startElement("b");
         w.endElement();
         // Starting b closed the start tag of a, so there is no place left for an attribute, even
         // after b has ended.
         EXPECT_EQ(w.attribute("n", "v"), 1);
     }},
    {"attribute after text",
     [](IWriter& w)
     {
         w.startElement("a");
         w.text("t", false);
         EXPECT_EQ(w.attribute("n", "v"), 1);
     }},
    {"comment in an open start tag",
     [](IWriter& w)
     {
         w.startElement("a");
         // A start tag stays open until the next piece of content, which is why attributes can
         // follow it. A comment does not close it but fails.
         EXPECT_EQ(w.comment("c"), 1);
     }},
    {"attribute outside a start tag", [](IWriter& w) { EXPECT_EQ(w.attribute("n", "v"), 1); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriterFailureTest, ::testing::ValuesIn(kFailingCases),
                         [](const auto& info)
                         {
                             // Test names may hold only letters, digits and underscores, so the
                             // spaces are replaced. Two cases must not share a text, as test names
                             // have to be unique.
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST_F(WriterTest, NameCheckRefusesWhatXmlCannotHold)
{
    // The first three are refused for their first character: a digit, a hyphen or a dot may follow
    // in a name but not begin it. The others contain a character that is refused at any place.
    for (const char* refused : {"1a", "-a", ".a", "a b", "a<b", "a/b", "a&b", "a~b", "a=b"})
    {
        CountedStream fresh;
        IPtr<IWriter> checking = owned<IWriter>(new Writer());
        ASSERT_EQ(checking->open(IPtr<IBStream>(&fresh), IWriter::kCheckNames, {}), 0);
        EXPECT_EQ(checking->startElement(refused), 1) << refused;
        // Answer 1 from close shows that a refused name fails the writer, not just the call.
        EXPECT_EQ(checking->close(), 1) << refused;
    }
    ASSERT_EQ(open(IWriter::kCheckNames | IWriter::kNoDeclaration), 0);
    // These elements are not ended in the loop, so each nests in the one before, and close ends
    // all five.
    for (const char* accepted : {"a1", "a-b", "a.b", "a_b", "a:b"})
        EXPECT_EQ(writer->startElement(accepted), 0) << accepted;
    EXPECT_EQ(writer->attribute("1 &", "v"), 0) << "attribute names are never checked";
    EXPECT_EQ(writer->close(), 0);
}

TEST_F(WriterTest, CommentCheckRefusesDoubleHyphensAndKeepsTheWriter)
{
    ASSERT_EQ(open(IWriter::kCheckComments | IWriter::kNoDeclaration), 0);
    writer->startElement("r");
    writer->text("t", false);
    EXPECT_EQ(writer->comment("a-b"), 0);
    // XML forbids two hyphens in a row inside a comment. The next one is refused because its last
    // hyphen would meet the closing -->. Neither refused comment leaves a trace in the document.
    EXPECT_EQ(writer->comment("a--b"), 1);
    EXPECT_EQ(writer->comment("ab-"), 1);
    EXPECT_EQ(writer->startElement("c"), 0);
    EXPECT_EQ(writer->close(), 0);
    EXPECT_EQ(stream.text(), "<r>t<!--a-b-->\n<c /></r>");
}

TEST_F(WriterTest, RefusedWriteFailsTheWriter)
{
    // The declaration takes 39 bytes with its line feed. The start of a still fits into 50, but 40
    // more characters do not.
    stream.limit = 50; // the declaration fits, the text does not
    ASSERT_EQ(open(0), 0);
    EXPECT_EQ(writer->startElement("a"), 0);
    EXPECT_EQ(writer->text(std::string(40, 'x'), false), 1);
    expectFailed();
}

TEST_F(WriterTest, RefusedClosingLineFeedFailsTheClose)
{
    const std::string whole = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a />\n";
    // One byte short of the whole document, so that nothing but the last line feed is refused.
    // close has to report even that.
    stream.limit = whole.size() - 1;
    ASSERT_EQ(open(IWriter::kIndent), 0);
    EXPECT_EQ(writer->startElement("a"), 0);
    EXPECT_EQ(writer->close(), 1);
    EXPECT_EQ(stream.text(), whole.substr(0, whole.size() - 1));
}

TEST_F(WriterTest, RefusedDeclarationGivesUpTheStream)
{
    stream.limit = 10;
    EXPECT_EQ(open(0), 1);
    // A failed open gives the stream back at once, so startElement answers 5 as if closed. The
    // writer still counts as failed, and open is refused until close has been called.
    EXPECT_EQ(stream.references, 1);
    EXPECT_EQ(writer->startElement("a"), 5);
    EXPECT_EQ(open(0), 1) << "failed, not yet closed";
    EXPECT_EQ(writer->close(), 1);
    // The largest size_t value lifts the limit again.
    stream.limit = size_t(-1);
    EXPECT_EQ(open(0), 0) << "usable again after close";
    writer->close();
}

TEST_F(WriterTest, ReopensAfterClose)
{
    ASSERT_EQ(open(IWriter::kNoDeclaration), 0);
    writer->startElement("a");
    writer->close();
    CountedStream second;
    ASSERT_EQ(writer->open(IPtr<IBStream>(&second), IWriter::kNoDeclaration, {}), 0);
    writer->startElement("b");
    EXPECT_EQ(writer->close(), 0);
    // Nothing of the first document carries over: neither its open element nor its stream.
    EXPECT_EQ(second.text(), "<b />");
}

TEST(XmlMakers, EveryCallMakesAFreshObjectWithOneReference)
{
    IPtr<IWriter> first = makeWriter();
    IPtr<IWriter> second = makeWriter();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    // addRef answers the new count, so 2 means that the pointer from makeWriter held the single
    // reference.
    EXPECT_EQ(first->addRef(), 2);
    EXPECT_EQ(first->release(), 1);
    IPtr<IParser> parser = makeParser();
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->addRef(), 2);
    EXPECT_EQ(parser->release(), 1);
}

TEST(XmlMakers, InstallingKeepsAProviderAlreadyStored)
{
    class CountingMaker : public WriterMaker
    {
    public:
        IPtr<IWriter> make() override
        {
            // The count shows whether makeWriter really went through the stored provider.
            ++made;
            return owned<IWriter>(new Writer());
        }
        int made = 0;
    };
    class FixedProvider : public Core::ITProvider<WriterMaker>
    {
    public:
        WriterMaker* component() override { return &maker; }
        CountingMaker maker;
    };

    auto& slot = Core::ProviderSlot<WriterMaker>::provider;
    // The slot is shared by the whole process. The provider found here is put back at the end, so
    // that later tests get the usual writer again.
    Core::ITProvider<WriterMaker>* const builtIn = slot.load();
    ASSERT_NE(builtIn, nullptr) << "installed during static initialisation";
    // Static because the slot keeps its address: it stays valid even if a failed assertion ended
    // the test early.
    static FixedProvider stored;
    stored.maker.made = 0; // the provider outlives the test
    Core::setProvider<WriterMaker>(stored);
    // Installing the defaults must leave a filled slot alone, otherwise it would undo a provider
    // chosen earlier.
    installDefaultMakers();
    EXPECT_EQ(slot.load(), &stored);
    EXPECT_TRUE(makeWriter());
    EXPECT_EQ(stored.maker.made, 1);
    slot.store(builtIn);
}

} // namespace
} // namespace Quelmarsh::Xml
