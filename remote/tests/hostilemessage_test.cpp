// The data-object reader on received bytes: the saved fuzz corpus replays, and its seeds
// are what the writers write today.
#include "ipc/dataobjects/bulkio.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/tests/dataobjects_testsupport.h"
#include "remote/tests/hostilemessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace Quelmarsh::Zentrome
{
namespace
{

using DTOIPC::Testing::Bytes;
using DTOIPC::Testing::encode;
const std::filesystem::path kCorpus = QM_MESSAGE_CORPUS_DIR;

Bytes fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, Bytes> messageSeeds()
{
    registerRemoteTypes();
    DTOIPC::RemoteCall call;
    call.objectId = 7;
    call.method = 3;
    call.argCount = 2;
    call.args[0] = DTOIPC::Testing::text("Core::String", "/Music/a & b");
    call.args[1] = DTOIPC::Testing::text("Core::String", "");

    DTOIPC::RemoteResponse response;
    response.text = "done";
    response.value = DTOIPC::Testing::text("Core::String", "value");

    DTOIPC::Bulk bulk;
    bulk.name = "items";
    bulk.objectId = 9;
    bulk.items.push_back(DTOIPC::Testing::text("Core::String", "one"));
    bulk.items.push_back(DTOIPC::Testing::text("Core::String", "two"));

    return {{"seed-call.bin", encode(DTOIPC::Testing::typed("DTOIPC::Remote::Call", std::move(call))).bytes},
            {"seed-response.bin", encode(DTOIPC::makeRemoteResponse(std::move(response))).bytes},
            {"seed-bulk.bin", encode(DTOIPC::makeBulk(std::move(bulk))).bytes}};
}

// With QM_WRITE_CORPUS set the seeds are written into the corpus folder.
TEST(HostileMessage, SeedsAreWhatTheWritersWrite)
{
    const bool write = std::getenv("QM_WRITE_CORPUS") != nullptr;
    for (const auto& [name, bytes] : messageSeeds())
    {
        ASSERT_FALSE(bytes.empty()) << name;
        if (write)
        {
            std::ofstream out(kCorpus / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        EXPECT_EQ(fileBytes(kCorpus / name), bytes) << name;
    }
}

TEST(HostileMessage, SavedCorpusReplays)
{
    std::size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(kCorpus))
    {
        const Bytes input = fileBytes(file.path());
        EXPECT_TRUE(Testing::readHostileMessage(input.data(), input.size())) << file.path();
        ++files;
    }
    EXPECT_GE(files, 3u);
}

// A bulk whose items are written again in another form than they came in (a ping read in
// the object form is written in its coder form): its trailing empty items are bounded by
// their number, not by the bytes left, so what reads once reads again once written.
TEST(HostileMessage, ABulkThatWasReadReadsBackOnceWritten)
{
    Bytes bulk = fileBytes(kCorpus / "bulk-that-does-not-read-back.bin");
    ASSERT_EQ(bulk.size(), 292u);
    EXPECT_TRUE(Testing::readHostileMessage(bulk.data(), bulk.size()));

    // The count sits after the type name, the empty bulk name, the object id and the
    // continuation byte.
    const std::size_t countAt = 2 + 12 + 1 + 8 + 1;
    auto withCount = [&](uint32 count)
    {
        for (std::size_t i = 0; i < 4; ++i)
            bulk[countAt + i] = uint8(count >> (8 * i));
        return DTOIPC::Testing::decode(bulk).value;
    };
    const Core::AnyObject all = withCount(DTOIPC::BulkIO::kEmptyItemAllowance);
    ASSERT_FALSE(all.isEmpty());
    uint32 arrived = 0;
    for (const Core::AnyObject& item : DTOIPC::Testing::as<DTOIPC::Bulk>(all).items)
        arrived += item.isEmpty() ? 0 : 1;
    ASSERT_GE(arrived, 4u);

    const Core::AnyObject most = withCount(arrived + DTOIPC::BulkIO::kEmptyItemAllowance);
    ASSERT_FALSE(most.isEmpty());
    EXPECT_EQ(DTOIPC::Testing::as<DTOIPC::Bulk>(most).items.size(),
              arrived + DTOIPC::BulkIO::kEmptyItemAllowance);
    DTOIPC::DataIO coder;
    EXPECT_TRUE(Testing::readsBackOnceWritten(coder, most));
    EXPECT_TRUE(withCount(arrived + DTOIPC::BulkIO::kEmptyItemAllowance + 1).isEmpty());
}

} // namespace
} // namespace Quelmarsh::Zentrome
