/*
 * Writes an XML document piece by piece, guarded by a small state machine. startElement leaves its
 * tag unclosed so that attributes can follow; the next startElement or text adds the '>', while
 * endElement turns a still open tag into an empty element. The stack of open names supplies the
 * end tags and the indentation depth, and atLineStart tells appendIndent whether a line break is
 * still due. Once fail has run, the state stays failed until close, which resets the writer for
 * another open.
 */
#include "system/xml/writer.h"

#include "system/xml/xmlsyntax.h"

#include <limits>

namespace Quelmarsh::Xml
{

namespace
{
constexpr Core::StringView kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

int32 Writer::open(IPtr<IBStream> newStream, int32 newOptions, const Core::String& doctype)
{
    // A failed open also needs a close before the next try, since the state is then failed and not
    // closed.
    if (state != State::closed) return kFailed;
    if (!newStream) return kNoStream;
    stream = std::move(newStream);
    if (!(newOptions & kNoDeclaration) && !write(kDeclaration))
    {
        stream = nullptr;
        return fail();
    }
    if (!doctype.empty() && !(write("<!DOCTYPE ") && write(doctype) && write(">\n"))) return fail();
    options = newOptions;
    state = State::content;
    // The declaration and the doctype end with a line feed, so the first element needs no line
    // break of its own.
    atLineStart = true;
    return kOk;
}

int32 Writer::close()
{
    int32 result = kFailed;
    if (state == State::content || state == State::startTagOpen)
    {
        // Each round pops one name. When a write is refused, fail empties the stack, so the loop
        // ends either way and the failed state keeps the result at kFailed.
        while (!elements.empty() && endElement() == kOk)
        {
        }
        // The closing line feed belongs to the indented form: a stream that refuses it
        // did not take the whole document.
        if ((options & kIndent) && state == State::content && !write("\n")) fail();
        if (state == State::content) result = kOk;
    }
    state = State::closed;
    elements.clear();
    stream = nullptr;
    atLineStart = false;
    return result;
}

int32 Writer::startElement(Core::StringView name)
{
    if (!stream) return kNotOpen;
    if ((state != State::content && state != State::startTagOpen) || name.empty()) return fail();
    // The parent's '>' goes out first; this also clears atLineStart, so an indented child begins
    // on a new line.
    if (state == State::startTagOpen && !finishStartTag()) return fail();
    if ((options & kCheckNames) && isRefusedElementName(name)) return fail();

    line.clear();
    appendIndent(elements.size());
    line += '<';
    line += name;
    if (!writeLine()) return fail();
    // The line start stays as it was: the next piece closes this tag first.
    elements.emplace_back(name);
    state = State::startTagOpen;
    return kOk;
}

int32 Writer::attribute(Core::StringView name, Core::StringView value)
{
    if (!stream) return kNotOpen;
    if (state != State::startTagOpen || name.empty() || value.empty()) return fail();

    line.clear();
    // The 4 covers the blank, the equals sign and the two quotes; entities may make the line grow
    // further.
    line.reserve(name.size() + value.size() + 4);
    line += ' ';
    line += name;
    line += "=\"";
    appendEscaped(line, value);
    line += '"';
    if (!writeLine()) return fail();
    atLineStart = false;
    return kOk;
}

int32 Writer::endElement()
{
    if (!stream) return kNotOpen;
    // An endElement with nothing open is refused without calling fail, so a writer in the content
    // state stays usable.
    if (state == State::failed || elements.empty()) return kFailed;

    line.clear();
    if (state == State::startTagOpen)
    {
        line = " />";
    }
    else
    {
        // The end tag stands at its element's own depth: with a and b open, closing b gives one
        // tab.
        appendIndent(elements.size() - 1);
        line += "</";
        line += elements.back();
        line += '>';
    }
    if (!writeLine()) return fail();
    elements.pop_back();
    state = State::content;
    atLineStart = false;
    return kOk;
}

int32 Writer::comment(Core::StringView text)
{
    if (!stream) return kNotOpen;
    // This call does not finish an open start tag, so a comment straight after startElement or
    // attribute fails the writer.
    if (state != State::content || text.empty()) return fail();
    if ((options & kCheckComments) && isRefusedComment(text)) return kFailed; // writer stays usable

    line.clear();
    line.reserve(text.size() + 8);
    line += "<!--";
    line += text;
    line += "-->";
    // With indentation the next piece brings the line break, as atLineStart is cleared below.
    if (!(options & kIndent)) line += '\n';
    if (!writeLine()) return fail();
    atLineStart = false;
    return kOk;
}

int32 Writer::text(Core::StringView text, bool escape)
{
    if (!stream) return kNotOpen;
    if (state == State::startTagOpen && !finishStartTag()) return fail();
    if (state != State::content || text.empty()) return fail();

    // Written whole: a line break inside character data would change the text.
    line.clear();
    line.reserve(elements.size() + 1 + text.size());
    appendIndent(elements.size());
    // Unescaped text goes out as it is, so the caller answers for its being well formed.
    if (escape)
        appendEscaped(line, text);
    else
        line += text;
    if (!writeLine()) return fail();
    atLineStart = false;
    return kOk;
}

bool Writer::write(Core::StringView bytes)
{
    // The stream counts in int32; a longer piece is refused here because the cast below would
    // garble its size.
    if (bytes.size() > std::size_t(std::numeric_limits<int32>::max())) return false;
    const int32 count = int32(bytes.size());
    int32 written = 0;
    // A partial write counts as a failure and is not resumed.
    return stream->write(bytes.data(), count, &written) == kResultOk && written == count;
}

bool Writer::finishStartTag()
{
    if (!write(">")) return false;
    state = State::content;
    atLineStart = false;
    return true;
}

void Writer::appendIndent(std::size_t depth)
{
    if (!(options & kIndent)) return;
    // Depth 2 after another piece gives a line feed and two tabs; depth 0 right after open gives
    // nothing.
    if (!atLineStart) line += '\n';
    line.append(depth, '\t');
}

int32 Writer::fail()
{
    // With the stack empty, neither endElement nor close puts out end tags after a failure.
    elements.clear();
    state = State::failed;
    return kFailed;
}

} // namespace Quelmarsh::Xml
