/*
 * Keeps a URL as separate parts and derives the inherited folder, name and kind from them.
 * Operations that edit the file part call updatePath afterwards to bring the path parts in line;
 * parse does so too, except for "file" URLs. Default ports and handlers come from one process-wide
 * list searched in registration order, so a protocol has to be registered before a URL relying on
 * its default port is built. Copies do not share a handler: a copy asks the list for its own.
 */
#include "framework/filesystem/paths/furl.h"

#include "cm/cmlinkedlist.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/fstream.h"

namespace Quelmarsh
{

MetaClass FUrl::metaClassRecord("FUrl", &createCmObject<FUrl>, nullptr, &FPath::metaClassRecord);

namespace
{

constexpr char16 kSchemeSeparator[] = u"://";
constexpr char16 kFileProtocol[] = u"file";

// One registered protocol: its default port and the factory of its handlers.
class UrlMetaHandler : public CmObject
{
public:
    QM_DECLARE_CLASS(UrlMetaHandler, CmObject)

    UrlMetaHandler(const String& protocol, uint16 defaultPort, UrlHandlerFactory factory)
        : protocol(protocol), defaultPort(defaultPort), factory(factory)
    {
    }

    // Case counts, and the protocol is compared as it was given, with no lowering on either side.
    bool serves(const String& wanted) const
    {
        return protocol.compare(wanted, ConstString::kCaseSensitive) == 0;
    }

    const String protocol;
    const uint16 defaultPort;
    const UrlHandlerFactory factory;
};

// Lives from static initialisation to exit and owns its entries, in registration order.
CmLinkedList& protocolRegistry()
{
    // Made on the first call, so static initialisers in other files can register in whatever order
    // they run. It is not deleted, so code running at exit can still read it.
    static CmLinkedList* registry = []
    {
        auto* list = new CmLinkedList;
        list->setOwnership(CmContainer::kOwned);
        return list;
    }();
    return *registry;
}

// Visits the entries of one protocol until visit answers true. Several entries may serve the same
// protocol; the earliest one comes first.
template <class Visit>
void forEachEntryOf(const String& protocol, Visit visit)
{
    for (const CmLinkedList::Node* node = protocolRegistry().getHead(); node; node = node->next)
    {
        auto* entry = static_cast<UrlMetaHandler*>(node->element);
        if (entry->serves(protocol) && visit(*entry)) return;
    }
}

bool isFileProtocol(const String& protocol)
{
    return protocol.compare(ConstString(kFileProtocol), ConstString::kCaseSensitive) == 0;
}

String wide(const char8* text)
{
    String result(text ? text : "");
    result.toWideString();
    return result;
}

String wide(const char16* text)
{
    String result(text ? text : u"");
    result.toWideString();
    return result;
}

bool endsWithSlash(const String& text)
{
    return !text.isEmpty() && PathUnits::of(text)[text.length() - 1] == u'/';
}

String portText(uint16 port)
{
    String text;
    text.printf("%u", static_cast<unsigned>(port));
    text.toWideString();
    return text;
}

} // namespace

// The parts are widened before parsing because parse leaves those missing from the text untouched,
// and PathUnits::of reads them as UTF-16 later.
FUrl::FUrl(const char16* text) : FPath(nullptr, kPathFile)
{
    protocol.toWideString();
    host.toWideString();
    file.toWideString();
    user.toWideString();
    password.toWideString();
    if (text) parse(text);
}

FUrl::FUrl(const FUrl& other)
    : FPath(other), protocol(other.protocol), host(other.host), port(other.port), file(other.file),
      user(other.user), password(other.password)
{
    // The other URL's handler points back to that URL, so it cannot be taken over; the factory
    // makes one for this URL.
    if (other.handler) takeHandlerFromRegistry();
}

FUrl::FUrl(const char8* protocolText, const char8* hostText, uint16 portNumber, const char16* fileText,
           const char16* userText, const char16* passwordText)
    : FPath(nullptr, kPathFile), protocol(wide(protocolText)), host(wide(hostText)), port(portNumber),
      file(wide(fileText)), user(wide(userText)), password(wide(passwordText))
{
    host.trim();
    file.trim();
    updatePath();
}

FUrl::FUrl(const char8* protocolText, const char8* hostText, const char16* fileText)
    : FPath(nullptr, kPathFile), protocol(wide(protocolText)), host(wide(hostText)), file(wide(fileText)),
      user(wide(u"")), password(wide(u""))
{
    host.trim();
    file.trim();
    port = 0;
    findDefaultPort();
    updatePath();
}

FUrl::~FUrl()
{
    dropHandler();
}

bool FUrl::isEqual(const CmObject* other) const
{
    // A plain path is not equal to a URL even when their full texts match. The test also has to
    // precede the cast.
    if (!other || !other->isTypeOf(getFClassID(), true)) return false;
    return equals(*static_cast<const FUrl*>(other));
}

// Compares the URL parts with case, unlike the path order, which ignores it. User and password
// count although getText leaves them out, and so does a port of 0 against an explicit one.
bool FUrl::equals(const FUrl& other) const
{
    auto same = [](const String& a, const String& b)
    {
        if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
        return a.compare(b, ConstString::kCaseSensitive) == 0;
    };
    return same(protocol, other.protocol) && same(host, other.host) && port == other.port &&
           same(file, other.file) && same(user, other.user) && same(password, other.password);
}

void FUrl::setName(const char16* text)
{
    String escaped(text ? text : u"");
    escape(escaped);
    // Only the derived name changes; the next updatePath replaces it with the one from the file
    // part.
    name = escaped;
}

// With file part "a", appending "b c" as a folder gives "a/b%20c/", from which updatePath derives
// the name "b%20c" and a folder ending in "/a".
void FUrl::appendName(const char16* text, uint16 newKind)
{
    if (!file.isEmpty() && !endsWithSlash(file)) file.append(u'/');
    String escaped(text ? text : u"");
    escape(escaped);
    file.append(escaped);
    if (newKind == kPathFolder) file.append(u'/');
    updatePath();
}

bool FUrl::removeLastName()
{
    kind = kPathFolder;
    if (file.isEmpty()) return false;
    // The closing '/' goes first, or the search below would find it and remove nothing: "a/b/"
    // becomes "a/b", then "a/". The '/' that remains makes updatePath see a folder.
    if (endsWithSlash(file)) file.remove(file.length() - 1);
    const int32 slash = file.findPrev(-1, u'/');
    file.remove(slash < 0 ? 0 : slash + 1);
    updatePath();
    return true;
}

bool FUrl::getText(String& text) const
{
    text.assign(PathUnits::of(protocol));
    text.append(kSchemeSeparator);
    if (isFileProtocol(protocol))
        text.append(PathUnits::of(file));
    else
    {
        text.append(PathUnits::of(host));
        if (port != 0) text.append(u':').append(portText(port));
        if (!file.isEmpty())
            text.append(u'/').append(PathUnits::of(file));
        else if (!host.isEmpty())
            text.append(u'/');
    }
    return !text.isEmpty();
}

void FUrl::parse(const char16* source)
{
    String text(source ? source : u"");
    text.toWideString();
    text.trim();
    const int32 separator = text.findNext(0, ConstString(kSchemeSeparator));
    if (separator >= 0)
    {
        protocol.assign(PathUnits::of(text), separator);
        text.remove(0, separator + 3);
    }
    if (isFileProtocol(protocol))
    {
        // Only the file part: the path parts stay as they were.
        file = text;
        return;
    }

    // The file part is cut off first so that an '@' or ':' inside it is not taken for user info or
    // a port.
    const int32 slash = text.findNext(0, u'/');
    if (slash >= 0)
    {
        file.assign(PathUnits::of(text) + slash + 1);
        text.remove(slash);
    }
    // User info has to go before the port search, which takes the first ':' and would otherwise
    // stop at the one in "u:p@host:80".
    const int32 at = text.findNext(0, u'@');
    if (at >= 0)
    {
        const String userInfo(PathUnits::of(text), at);
        text.remove(0, at + 1);
        const int32 colon = userInfo.findNext(0, u':');
        if (colon >= 0)
        {
            user.assign(PathUnits::of(userInfo), colon);
            password.assign(PathUnits::of(userInfo) + colon + 1);
        }
    }
    const int32 colon = text.findNext(0, u':');
    if (colon >= 0)
    {
        int64 number = 0;
        port = text.scanInt64(number, colon + 1, true) ? static_cast<uint16>(number) : 0;
        text.remove(colon);
    }
    host = text;
    // A ':' in the text rules out the default, even when no number could be read and the port
    // became 0.
    if (colon < 0) findDefaultPort();
    updatePath();
}

void FUrl::updatePath()
{
    folder.assign(PathUnits::of(protocol));
    folder.append(kSchemeSeparator);
    const bool fileProtocol = isFileProtocol(protocol);
    if (!fileProtocol)
    {
        folder.append(PathUnits::of(host));
        if (port != 0) folder.append(u':').append(portText(port));
        kind = kPathFolder;
        if (file.isEmpty())
        {
            name.assign(u"");
            return;
        }
    }
    kind = kPathFolder;
    name = file;
    // The closing '/' only marks a folder. It is removed so that the last component, not an empty
    // text, becomes the name.
    if (endsWithSlash(name))
        name.remove(name.length() - 1);
    else
        kind = kPathFile;
    const int32 slash = name.findPrev(-1, u'/');
    if (slash < 0) return;
    // File parts of "file" URLs begin with '/' themselves.
    if (!fileProtocol) folder.append(u'/');
    folder.append(PathUnits::of(name), slash);
    name.remove(0, slash + 1);
}

FUrl& FUrl::assign(const FUrl& other)
{
    // Without this test a self-assignment would drop the handler and then find other.handler null,
    // so none would be made again.
    if (&other == this) return *this;
    FPath::assign(other);
    protocol = other.protocol;
    host = other.host;
    port = other.port;
    file = other.file;
    user = other.user;
    password = other.password;
    // Comes after the copies because the new handler is looked up by the new protocol.
    dropHandler();
    if (other.handler) takeHandlerFromRegistry();
    return *this;
}

void FUrl::setFile(const char16* text, bool escapeIt)
{
    file.assign(text ? text : u"");
    file.toWideString();
    // For plain text only: '%' is escaped too, so an already escaped "a%20b" would become
    // "a%2520b". '/' is kept, so directories survive.
    if (escapeIt) escape(file);
    updatePath();
}

// Without an entry the port keeps its value.
bool FUrl::findDefaultPort()
{
    bool found = false;
    forEachEntryOf(protocol,
                   [&](const UrlMetaHandler& entry)
                   {
                       port = entry.defaultPort;
                       found = true;
                       return true;
                   });
    return found;
}

bool FUrl::getHandler()
{
    if (!handler) takeHandlerFromRegistry();
    return handler != nullptr;
}

// Call only while handler is null, since the pointer is overwritten without a release. An entry
// without a factory, or whose factory answers null, is passed over and the next one for the
// protocol is tried.
void FUrl::takeHandlerFromRegistry()
{
    forEachEntryOf(protocol,
                   [&](const UrlMetaHandler& entry)
                   {
                       handler = entry.factory ? entry.factory(this) : nullptr;
                       return handler != nullptr;
                   });
}

// The handler's pointer back to this URL is not counted, so nobody may use the handler after the
// URL is gone. Clearing the field lets getHandler make a new one.
void FUrl::dropHandler()
{
    if (handler) handler->release();
    handler = nullptr;
}

// Adds without looking for duplicates: a second entry for a protocol does not change its default
// port, but can supply a handler when the first makes none.
bool FUrl::registerProtocol(const String& protocolText, uint16 defaultPort, UrlHandlerFactory factory)
{
    String key(protocolText);
    key.toWideString();
    protocolRegistry().addLast(new UrlMetaHandler(key, defaultPort, factory));
    return true;
}

FUrlHandler::~FUrlHandler()
{
    // Gives up only the handler's own reference; a caller that counted the stream itself can go on
    // using it.
    if (stream) stream->release();
}

} // namespace Quelmarsh
