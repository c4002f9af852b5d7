/*
 * Cuts the byte stream into tokens. nextToken looks at the first byte and hands over to the helper
 * for the inside of a tag, for markup after '<' or for text. The helpers take bytes with nextChar,
 * look ahead with peekChar and give bytes back with unreadChar. The buffer, readIndex, the pending
 * byte and the stream's own position must always agree, since stepping back and getPosition are
 * computed from them.
 */
#include "cm/cmstring.h"
#include "framework/streams/fstream.h"
#include "framework/streams/xml/fxmlparser_internal.h"

namespace Quelmarsh
{

using namespace XmlBytes;

// Replaces the whole buffer. A byte that peekChar took off the stream comes first, or it would be
// lost; in a buffer of one byte it fills the space and the stream is not read. False means that no
// byte was left.
bool FXmlParser::refill()
{
    uint8* bytes = readBuffer.bytes();
    const uint32 capacity = readBuffer.getSize();
    uint32 filled = 0;
    if (hasPendingByte)
    {
        bytes[filled++] = pendingByte;
        hasPendingByte = false;
    }
    if (stream && filled < capacity)
    {
        int64 got = stream->readRaw(bytes + filled, int32(capacity - filled));
        if (got > 0) filled += uint32(got);
    }
    readBuffer.setFillSize(filled);
    readIndex = 0;
    return filled > 0;
}

uint8 FXmlParser::nextChar()
{
    if (readIndex >= readBuffer.getFillSize() && !refill()) return 0;
    uint8 c = readBuffer.bytes()[readIndex];
    if (c != 0) ++readIndex; // a NUL ends the input for good
    return c;
}

// With the buffer used up, this fetches a single byte to the side instead of refilling, so the old
// bytes stay in place for unreadChar.
uint8 FXmlParser::peekChar()
{
    if (readIndex < readBuffer.getFillSize()) return readBuffer.bytes()[readIndex];
    if (!hasPendingByte)
    {
        uint8 c = 0;
        if (!stream || stream->readRaw(&c, 1) != 1) return 0;
        pendingByte = c;
        hasPendingByte = true;
    }
    return pendingByte;
}

void FXmlParser::unreadChar()
{
    if (readIndex > 0)
    {
        --readIndex;
        return;
    }
    // The byte before the buffer: read the stream again from there.
    if (!stream) return;
    // The stream stands behind the buffer and any pending byte. At 4096 with 2048 bytes filled and
    // none pending, the target is 2047, the last byte of the block before. This needs a stream
    // that can seek.
    int64 target = stream->tell() - int64(readBuffer.getFillSize()) - 1 - (hasPendingByte ? 1 : 0);
    if (target < 0 || stream->seek(target, IBStream::kSeekSet) != target) return;
    hasPendingByte = false;
    refill();
}

void FXmlParser::unreadChars(int32 count)
{
    for (int32 i = 0; i < count; ++i)
        unreadChar();
}

// With the stream at 2048, 2048 bytes filled and readIndex 100, the answer is 100. A pending byte
// has left the stream but is not consumed, so it is taken off.
int64 FXmlParser::getPosition() const
{
    int64 streamPosition = stream ? stream->tell() : 0;
    return streamPosition + int64(readIndex) - int64(readBuffer.getFillSize()) - (hasPendingByte ? 1 : 0);
}

bool FXmlParser::isMarkupAfterLess(uint8 next)
{
    return next == '!' || next == '/' || next == '?' || next == '_' || isAsciiLetter(next);
}

// The token buffer must have room for kTokenSize bytes. With kKeepBlanks, blanks outside a tag
// fall through to the text branch.
FXmlParser::Token FXmlParser::nextToken(char8* token, int32& length, bool tagMode)
{
    TokenText text(token);
    Token kind = Token::endOfInput;
    uint8 c = nextChar();
    if (c == 0)
        kind = Token::endOfInput;
    else if (isBlank(c) && (tagMode || !(options & kKeepBlanks)))
    {
        text.put(c);
        while (isBlank(peekChar()))
            text.put(nextChar()); // only the kind of a run of blanks matters
        kind = Token::blanks;
    }
    else if (isLineEnd(c))
    {
        text.put(c);
        uint8 next = peekChar();
        // CR LF is one token and one line, but two equal line ends are two of each.
        if (isLineEnd(next) && next != c) text.put(nextChar());
        ++lineCount;
        kind = Token::lineEnd;
    }
    else if (tagMode)
        kind = nextTagToken(c, text);
    else if (c == '<')
        kind = nextMarkupToken(text);
    else
        kind = nextTextToken(c, text);
    length = text.length;
    return kind;
}

FXmlParser::Token FXmlParser::nextTagToken(uint8 first, TokenText& text)
{
    text.put(first);
    if (first == '/' || first == '?')
    {
        if (peekChar() != '>') return Token::error;
        text.put(nextChar());
        return first == '/' ? Token::emptyTagClose : Token::declarationClose;
    }
    if (first == '>') return Token::tagClose;

    // An attribute: its name up to '=', blanks, then a quoted value.
    for (uint8 c = first; c != '=';)
    {
        // Blanks before '=' stay in the token and those after it are dropped: a = "x" becomes a
        // ="x". Both quotes are kept.
        c = nextChar();
        if (c == 0) return Token::endOfInput;
        if (!text.put(c)) return Token::error;
    }
    while (isSpace(peekChar()))
        nextChar();
    const uint8 quote = nextChar();
    if (quote == 0) return Token::endOfInput;
    if ((quote != '"' && quote != '\'') || !text.put(quote)) return Token::error;
    for (uint8 previous = 0;;)
    {
        uint8 c = nextChar();
        if (c == 0) return Token::endOfInput;
        if (!text.put(c)) return Token::error;
        // Only the kind of quote that opened the value can close it, so the other kind may stand
        // inside.
        if (c == quote && !((options & kBackslashQuotes) && previous == '\\')) return Token::attribute;
        previous = c;
    }
}

FXmlParser::Token FXmlParser::nextMarkupToken(TokenText& text)
{
    const uint8 second = nextChar();
    if (second == 0) return Token::endOfInput;
    if (second == '!')
    {
        // The rest of "<!--", "<![CDATA[" or "<!DOCTYPE" is taken unchecked.
        const uint8 kind = nextChar();
        // Counts what follows the kind byte: one more '-', the six bytes of "CDATA[" or the six of
        // "OCTYPE".
        int32 rest = kind == '-' ? 1 : (kind == '[' || kind == 'D' || kind == 'd') ? 6 : -1;
        text.put(kind);
        if (rest < 0) return Token::error;
        for (int32 i = 0; i < rest; ++i)
            text.put(nextChar());
        return kind == '-' ? Token::commentStart : kind == '[' ? Token::cdataStart : Token::docTypeStart;
    }
    if (second == '/')
    {
        text.put('<');
        text.put('/');
        for (;;)
        {
            uint8 c = nextChar();
            if (c == 0) return Token::endOfInput;
            if (isSpace(c) || !text.put(c)) return Token::error;
            if (c == '>') return Token::endTag;
        }
    }
    if (second == '?')
    {
        while (peekChar() != 0 && !isSpace(peekChar()))
            if (!text.put(nextChar())) return Token::error;
        return Token::declarationStart;
    }
    if (isSpace(second) || second == '/' || second == '>')
    {
        unreadChar();
        return Token::startTagName;
    }
    text.put(second);
    // Peeking leaves the byte that ends the name for tag mode: "<br/>" gives "br" here and "/>" as
    // the next token.
    for (uint8 c = peekChar(); c != 0 && !isSpace(c) && c != '/' && c != '>'; c = peekChar())
        if (!text.put(nextChar())) return Token::error;
    return Token::startTagName;
}

FXmlParser::Token FXmlParser::nextTextToken(uint8 first, TokenText& text)
{
    text.put(first);
    // Fullness is tested before a byte is read, so none is lost. A run of 5000 letters comes as
    // tokens of 4095 and 905 bytes.
    while (!text.isFull())
    {
        uint8 c = nextChar();
        if (c == 0) break;
        if (c == '<' && endsText())
        {
            // endsText has put back what it read, so this returns the '<' itself, and the next
            // token starts with it.
            unreadChar();
            break;
        }
        text.put(c);
    }
    return Token::text;
}

bool FXmlParser::endsText()
{
    if (elementStack.isEmpty()) return true;
    // Only the innermost element's own end tag ends the text inside it; whatever was
    // read to find out goes back.
    const uint8 slash = nextChar();
    if (slash == 0) return false;
    int32 consumed = 1;
    bool matches = slash == '/';
    // The cast is unchecked: the stack may hold nothing but CmString objects.
    const char8* expected = static_cast<CmString*>(elementStack.top())->text8();
    for (int32 i = 0; matches && expected[i]; ++i)
    {
        uint8 c = nextChar();
        if (c == 0)
            matches = false;
        else
        {
            ++consumed;
            matches = c == uint8(expected[i]);
        }
    }
    // Only bytes really taken are counted, as the 0 at the end of the input is never consumed. For
    // "</b>" with b open, '/' and 'b' go back, match or not.
    unreadChars(consumed);
    return matches;
}

} // namespace Quelmarsh
