/*
 * Times the work of copying each medium's attributes in raw form and writing the copy as a binary
 * list. The library of media is built once, before the timed loop. Each pass then gives every
 * medium a fresh target, fills it through the library's registry records, wraps it in a one-item
 * list and writes that to a new memory stream. One serializer serves all the writes.
 */
#include "client/facade/rawattributes.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fmemorystream.h"
#include "media/model/iattributerecord.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "media/model/tests/mediaiotestsupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace RawUpdatesBench
{
namespace
{

using namespace Quelmarsh;

constexpr int kMedia = 1000;
constexpr int kAttributes = 30;

// 30 attributes of the four packable types, registered and set on 1000 media with a path.
struct Library
{
    Library()
    {
        // The order here must match the switch on index % 4 below, which sets a value of the
        // fitting type: index 6 is registered as yes/no and gets its value from case 2.
        const int32 types[] = {QmMedia::kAttributeText, QmMedia::kAttributeInteger, QmMedia::kAttributeYesNo,
                               QmMedia::kAttributeReal};
        for (int index = 0; index < kAttributes; ++index)
        {
            ids.push_back("Attribute" + std::to_string(index));
            // The letters run on past Z, since 'A' + 29 is '^', but each name stays distinct.
            const std::u16string name = u"Name " + std::u16string(1, char16(u'A' + index));
            records.registry._registerAttribute(ids.back().c_str(), name.c_str(), types[index % 4], 2, 0, nullptr,
                                                nullptr);
        }
        // Registered apart from the loop because its value is a path object; with it each medium
        // carries 31 values.
        records.registry._registerAttribute("FilePath", u"Path", QmMedia::kAttributeUrl, 2, 0, nullptr, nullptr);
        for (int medium = 0; medium < kMedia; ++medium)
        {
            IPtr<QmMedia::ProxyMedium> made = owned(QmMedia::ProxyMedium::create());
            QmMedia::IAttributes* set = made->getAttributes();
            for (int index = 0; index < kAttributes; ++index)
            {
                const char8* id = ids[size_t(index)].c_str();
                switch (index % 4)
                {
                case 0:
                    set->set(id, FVariant("a value of some length"), 0);
                    break;
                case 1:
                    set->set(id, FVariant(int64(medium * index)), 0);
                    break;
                case 2:
                    set->set(id, FVariant(int64(medium & 1)), 0);
                    break;
                default:
                    set->set(id, FVariant(double(medium) / 7), 0);
                }
            }
            // Only the last digit varies, so the 1000 media share ten paths, 100 media to each.
            const std::u16string path = u"/media/library/file" + std::u16string(1, char16(u'0' + medium % 10));
            FNPath* file = FNPath::fromNativePath(path.c_str(), kPathFile);
            set->set("FilePath", FVariant(static_cast<FUnknown*>(file->asInterface()), true), 0);
            media.push_back(made);
        }
    }

    // Declared before the media, so it is destroyed after them.
    MediaIO::Testing::RegistryRecords records{};
    std::vector<std::string> ids;
    std::vector<IPtr<QmMedia::ProxyMedium>> media;
};

// What a medium update costs before it is sent: the raw copy and its binary list.
void RawUpdatesOfAThousandMedia(benchmark::State& state)
{
    Library library;
    auto serializer = owned(new MediaIO::MediaListSerializer());
    for (auto _ : state)
    {
        int64 bytes = 0;
        for (const auto& medium : library.media)
        {
            auto copies = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
            IPtr<QmMedia::ProxyMedium> copy = owned(QmMedia::ProxyMedium::create());
            Obrinet::addRawAttributes(library.records, medium->getAttributes(), copy->getAttributes());
            copies->addItem(copy.get());
            auto stream = owned(new FMemoryStream());
            serializer->writeBinary(copies.get(), stream.get());
            // The sum feeds DoNotOptimize below, which keeps the compiler from dropping the writes
            // as unused.
            bytes += stream->getSize();
        }
        benchmark::DoNotOptimize(bytes);
    }
    // Counts media, so the reported rate is media per second rather than passes per second.
    state.SetItemsProcessed(state.iterations() * kMedia);
}
BENCHMARK(RawUpdatesOfAThousandMedia)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace RawUpdatesBench
