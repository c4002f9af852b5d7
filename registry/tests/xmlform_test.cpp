/*
 * Checks the XML form of the registry's documents: the exact bytes of a save, and what a load
 * keeps of text that does not fit. A test builds a tree of records, save() writes it through an
 * archive into a stream in memory, and load() turns such text back into a tree whose root may be
 * null. Expected texts hold literal ids, which are given out in the order in which objects join
 * the document, so the order of the building steps matters.
 */
#include "base/tests/vectorstream.h"
#include "registry/records/records.h"
#include "registry/stk/xml/archive.h"
#include "registry/tests/records_testsupport.h"
#include "registry/xml/xmlformat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

using Testing::make;
using Archive = STK::XML::Archive<XML>;

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string save(const Object& root)
{
    // The archive is given the stream's address, so the stream is declared first and destroyed
    // last.
    Quelmarsh::Testing::VectorStream stream;
    IPtr<Archive> archive = owned(new Archive(&stream));
    EXPECT_TRUE(archive->writeTree(root));
    return {stream.bytes.begin(), stream.bytes.end()};
}

// The tree is used after the archive and the stream are gone, so it must not depend on either.
// Text that breaks off early or has an unknown root gives null.
IPtr<Object> load(const std::string& text)
{
    Quelmarsh::Testing::VectorStream stream(std::vector<uint8>(text.begin(), text.end()));
    IPtr<Archive> archive = owned(new Archive(&stream));
    return STK::loadDocument(*archive);
}

// Gives a borrowed pointer, valid while the tree is held elsewhere; null when the object is null
// or of another type.
template <class T>
T* as(const IPtr<Object>& object)
{
    return dynamic_cast<T*>(object.get());
}

// A services document (its group takes id 1) with the server's record (id 2).
struct ServicesFile
{
    ServicesFile() : document(make<ServicesDocument>()), services(make<Services>())
    {
        document->setServices(services.get());
    }
    // The group keeps the very record that is returned, not a copy: tests change its fields
    // afterwards and the change shows up in the saved text. A caller may also drop the pointer and
    // reach the record through the group.
    IPtr<ServiceRecord> addServer()
    {
        IPtr<ServiceRecord> record = make<ServiceRecord>();
        record->name = "zentrome";
        record->version = "1_0_0";
        record->url = "ipc:///tmp/varn_server";
        record->maxClients = 999;
        record->path = Core::Path("/opt/z/zentrome");
        services->add(record.get());
        return record;
    }

    IPtr<ServicesDocument> document;
    IPtr<Services> services;
};

// The services of a loaded services document; null when the tree is not one.
Services* servicesOf(const IPtr<Object>& root)
{
    auto* document = as<ServicesDocument>(root);
    // A services document without a group gives null as well, so callers cannot tell the two cases
    // apart.
    return document ? document->services.get() : nullptr;
}

TEST(XmlForm, ServicesDocumentIsWrittenByteForByteAndReadsBackEqual)
{
    ServicesFile file;
    const IPtr<ServiceRecord> server = file.addServer();
    const std::string text = save(*file.document);
    EXPECT_EQ(std::string(kDeclaration) + "<services-document>\n"
                                          "\t<services id=\"1\">\n"
                                          "\t\t<service-record id=\"2\" name=\"zentrome\" version=\"1_0_0\" "
                                          "url=\"ipc:///tmp/varn_server\" max-clients=\"999\" "
                                          "path=\"/opt/z/zentrome\" />\n"
                                          "\t</services>\n"
                                          "</services-document>\n",
              text);

    const IPtr<Object> root = load(text);
    Services* services = servicesOf(root);
    ASSERT_NE(nullptr, services);
    EXPECT_EQ(1u, services->id);
    ASSERT_EQ(1u, services->count());
    const ServiceRecord& read = *services->items()[0];
    EXPECT_EQ(*server, read);
    EXPECT_EQ(server->url, read.url);
    EXPECT_EQ(2u, read.id);
    // The file holds no parent links; loading restores them from the way the elements are nested.
    EXPECT_EQ(services, read.parent());
    EXPECT_EQ(root.get(), services->parent());
}

TEST(XmlForm, EmptyGroupsAndDefaultFieldsAreClosedAndLeftOut)
{
    ServicesFile empty;
    EXPECT_EQ(std::string(kDeclaration) +
                  "<services-document>\n\t<services id=\"1\" />\n</services-document>\n",
              save(*empty.document));

    // max-clients 0 and an empty path are not written and read back as 0 and empty.
    ServicesFile bare;
    bare.addServer();
    ServiceRecord& record = *bare.services->items()[0];
    record.maxClients = 0;
    record.path = Core::Path();
    const std::string text = save(*bare.document);
    EXPECT_NE(std::string::npos, text.find("<service-record id=\"2\" name=\"zentrome\" version=\"1_0_0\" "
                                           "url=\"ipc:///tmp/varn_server\" />\n"));
    const IPtr<Object> root = load(text);
    ASSERT_NE(nullptr, servicesOf(root));
    ASSERT_EQ(1u, servicesOf(root)->count());
    EXPECT_EQ(0, servicesOf(root)->items()[0]->maxClients);
    EXPECT_TRUE(servicesOf(root)->items()[0]->path.isEmpty());
}

TEST(XmlForm, ProcessRecordsNestTheirClientsGroup)
{
    Testing::RunningDocument running; // processes: id 1
    IPtr<ProcessRecord> withGroup = Testing::process("4711");
    withGroup->numClients = 1;
    running.processes->add(withGroup.get());      // id 2
    // Joining the document gives the group its id, so attaching it before the second record is
    // added makes it 3 and that record 4.
    withGroup->setClients(make<Clients>().get()); // id 3
    IPtr<ProcessRecord> withoutGroup = Testing::process("4712");
    withoutGroup->shutdownTriggered = 1;
    running.processes->add(withoutGroup.get()); // id 4

    const std::string text = save(*running.document);
    EXPECT_EQ(std::string(kDeclaration) +
                  "<processes-document>\n"
                  "\t<processes id=\"1\">\n"
                  "\t\t<process-record id=\"2\" name=\"zentrome\" process-id=\"4711\" "
                  "num-clients=\"1\">\n"
                  "\t\t\t<clients id=\"3\" />\n"
                  "\t\t</process-record>\n"
                  "\t\t<process-record id=\"4\" name=\"zentrome\" process-id=\"4712\" "
                  "shutdown-triggered=\"1\" />\n"
                  "\t</processes>\n"
                  "</processes-document>\n",
              text);

    // A client added to the group read back is written inside it. The file keeps no
    // id counter, so the reloaded document numbers from 1 again.
    const IPtr<Object> root = load(text);
    auto* document = as<ProcessesDocument>(root);
    ASSERT_TRUE(document && document->processes);
    ASSERT_EQ(2u, document->processes->count());
    ProcessRecord& first = *document->processes->items()[0];
    ProcessRecord& second = *document->processes->items()[1];
    EXPECT_EQ(*withGroup, first);
    EXPECT_EQ(*withoutGroup, second);
    EXPECT_EQ(1, second.shutdownTriggered);
    // An empty group and an absent one stay distinct: the first record has an empty clients
    // element and gets a group, the second has none and stays null.
    ASSERT_TRUE(first.clients);
    EXPECT_EQ(3u, first.clients->id);
    EXPECT_FALSE(second.clients);

    IPtr<ClientRecord> client = Testing::client("815");
    client->path = "/Applications/Host.app";
    // The new client gets id 1 although the processes group in the file already holds 1, so ids
    // are not unique once a reloaded document has grown.
    first.clients->add(client.get());
    const std::string again = save(*document);
    EXPECT_NE(std::string::npos,
              again.find("\t\t\t<clients id=\"3\">\n"
                         "\t\t\t\t<client-record id=\"1\" name=\"Host\" process-id=\"815\" "
                         "path=\"/Applications/Host.app\" />\n"
                         "\t\t\t</clients>\n"))
        << again;
}

TEST(XmlForm, AttributeTextsAreEscapedAndReadBackUnchanged)
{
    ServicesFile file;
    IPtr<ServiceRecord> record = file.addServer();
    // Tab, line feed and carriage return are written as character references because an XML parser
    // turns the bare characters in an attribute into blanks; the name would then read back
    // changed.
    record->name = "&<>\"'\t\n\r";
    // The percent sign must come through as plain text and not act as a printf format.
    record->version = "%s";
    const std::string text = save(*file.document);
    EXPECT_NE(std::string::npos,
              text.find(" name=\"&amp;&lt;&gt;&quot;&apos;&#x9;&#10;&#xD;\" version=\"%s\" "))
        << text;

    const IPtr<Object> root = load(text);
    ASSERT_NE(nullptr, servicesOf(root));
    ASSERT_EQ(1u, servicesOf(root)->count());
    EXPECT_EQ(record->name, servicesOf(root)->items()[0]->name);
    EXPECT_EQ("%s", servicesOf(root)->items()[0]->version);
}

// What a document read from the text holds: its service names, or "none" when there
// is no document.
std::string namesIn(const std::string& body)
{
    const IPtr<Object> root = load(std::string(kDeclaration) + body);
    if (!root) return "none";
    Services* services = servicesOf(root);
    if (!services) return "no services";
    std::string names;
    // A nonzero max-clients adds "#" to the name, so that a case can show whether the number was
    // read: 7 gives "a#", while empty text leaves 0 and gives "a".
    for (const ServiceRecord* record : services->items())
        names += (names.empty() ? "" : ",") + record->name + (record->maxClients ? "#" : "");
    return names;
}

TEST(XmlForm, ReaderKeepsWhatFitsAndDropsTheRest)
{
    // Elements with unknown names are looked through: the record inside wrap joins the enclosing
    // group, giving "a,b". A record directly below the document has no group to join and is
    // dropped, and of two groups the first stays. Text that breaks off gives no document at all,
    // even though record a was complete.
    const struct
    {
        const char* body;
        const char* names;
    } cases[] = {
        {"<services-document><services><service-record name=\"a\" /><wrap><service-record name=\"b\" />"
         "</wrap></services></services-document>",
         "a,b"},
        {"<services-document><service-record name=\"a\" /><services><service-record name=\"b\" />"
         "</services></services-document>",
         "b"},
        {"<services-document><services><service-record name=\"a\" /></services>"
         "<services><service-record name=\"b\" /></services></services-document>",
         "a"},
        {"<services-document><services><service-record name=\"a\" /><service-record name=", "none"},
        {"<services-document><services><service-record Name=\"a\" name=\"b\" "
         "/></services></services-document>",
         "b"},
        {"<services-document><services><service-record name=\"a\" max-clients=\"\" /></services>"
         "</services-document>",
         "a"},
        {"<services-document><services><service-record name=\"a\" max-clients=\"7\" /></services>"
         "</services-document>",
         "a#"},
        // A record nested in a record without child collections is dropped with its
        // subtree; the enclosing group still gets what follows.
        {"<services-document><services><service-record name=\"a\"><service-record name=\"b\" />"
         "</service-record><service-record name=\"c\" /></services></services-document>",
         "a,c"},
        {"<Services-document />", "none"},
        {"<services-document><services /></services-document>", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.names, namesIn(c.body)) << c.body;
}

TEST(XmlForm, ExternalEntitiesAndDtdsAreNeverLoaded)
{
    const auto folder =
        std::filesystem::temp_directory_path() / ("qm_registry_xxe_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto outside = folder / "outside.xml";
    const auto dtd = folder / "outside.dtd";
    // Both files exist and hold a well-formed record, so loading either one would put the name
    // "leaked" into the result.
    std::ofstream(outside) << "<service-record name=\"leaked\" />";
    std::ofstream(dtd) << "<!ENTITY leak '<service-record name=\"leaked\" />'>";

    // The entity is declared inside the document but its text lies in the other file. The
    // reference yields nothing and reading goes on to record a, so the answer is "a" and not
    // "none".
    const std::string entity =
        "<!DOCTYPE services-document [<!ENTITY ext SYSTEM \"file://" + outside.string() +
        "\">]>"
        "<services-document><services>&ext;<service-record name=\"a\" /></services></services-document>";
    EXPECT_EQ("a", namesIn(entity));

    // Here the declaration of leak itself lies in the outside DTD. As that is not loaded, the
    // reference stays undefined, and this too must not end the reading.
    const std::string external = "<!DOCTYPE services-document SYSTEM \"file://" + dtd.string() +
                                 "\">"
                                 "<services-document><services>&leak;<service-record name=\"a\" /></services>"
                                 "</services-document>";
    EXPECT_EQ("a", namesIn(external));
    std::filesystem::remove_all(folder);
}

TEST(XmlForm, ReadIntoCopiesTheRootFieldsOfTheSameType)
{
    ServicesFile file;
    file.addServer();
    const std::string text = save(*file.services);

    Quelmarsh::Testing::VectorStream stream(std::vector<uint8>(text.begin(), text.end()));
    IPtr<Archive> archive = owned(new Archive(&stream));
    IPtr<Services> target = make<Services>();
    EXPECT_TRUE(archive->readInto(*target));
    EXPECT_EQ(1u, target->id);
    EXPECT_EQ(0u, target->count()); // fields only, no children

    // The first read has moved the stream on. Back at the start, the false below comes from the
    // type of the root and not from an exhausted stream.
    stream.position = 0;
    IPtr<ServiceRecord> wrongType = make<ServiceRecord>();
    EXPECT_FALSE(archive->readInto(*wrongType));
}

TEST(XmlForm, WriteElementWritesOneRecordWithoutChildren)
{
    ServicesFile file;
    file.addServer();
    Quelmarsh::Testing::VectorStream stream;
    IPtr<Archive> archive = owned(new Archive(&stream));
    // The group holds a record, yet the output is closed like that of an empty group.
    EXPECT_TRUE(archive->writeElement(*file.services));
    EXPECT_EQ(std::string(kDeclaration) + "<services id=\"1\" />\n",
              std::string(stream.bytes.begin(), stream.bytes.end()));
}

TEST(XmlForm, AWriteThatDoesNotReachTheStreamWhollyAnswersFalse)
{
    ServicesFile file;
    file.addServer();
    const std::string whole = save(*file.document);
    // The limits stop the write at its first byte, inside the declaration, halfway, and one byte
    // short of the end, where just the closing newline is missing. Even that must count as a
    // failed write.
    for (std::size_t limit : {std::size_t(0), std::size_t(10), whole.size() / 2, whole.size() - 1})
    {
        Quelmarsh::Testing::VectorStream stream;
        stream.limit = limit;
        IPtr<Archive> archive = owned(new Archive(&stream));
        EXPECT_FALSE(archive->writeTree(*file.document)) << limit;
        EXPECT_LE(stream.bytes.size(), limit);
    }
}

// The format and the module factory are shared read-only; every save and load has its
// own archive, reader and writer.
TEST(XmlForm, ThreadsSaveAndLoadTheirOwnDocumentsAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector is not resized while threads run, so no
    // lock is needed. The counts are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [t, &failures]
            {
                for (int round = 0; round < 25; ++round)
                {
                    ServicesFile file;
                    file.addServer()->name = "service " + std::to_string(t);
                    Quelmarsh::Testing::VectorStream stream;
                    IPtr<Archive> archive = owned(new Archive(&stream));
                    const bool written = archive->writeTree(*file.document);
                    // The same archive reads back what it has just written, so the stream must
                    // return to its first byte.
                    stream.position = 0;
                    const IPtr<Object> root = archive->read();
                    Services* services = servicesOf(root);
                    // The order of the checks matters: the first record is looked at only once the
                    // group is known to exist and to hold exactly one.
                    if (!written || !services || services->count() != 1 ||
                        services->items()[0]->name != "service " + std::to_string(t))
                        ++failures[std::size_t(t)];
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(4, 0), failures);
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
