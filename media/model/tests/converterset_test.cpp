/*
 * Checks which converter an attribute gets, looked up by its name or by its type number. A table
 * lists the known names with the expected class, the integer kind or real precision, and whether
 * the converter is shared or made afresh; the main test runs every name through the lookup and
 * compares. Helpers read the kind, recognise the shared converters by identity and check that the
 * adapter in a set wraps the set's own raw converter. The final test calls the lookup from several
 * threads and expects one shared object throughout.
 */
#include "media/model/converterset.h"

#include "media/model/legacyconverteradapter.h"
#include "media/model/rawconverters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

namespace Quelmarsh::QmMedia::Raw
{
namespace
{

// An own converter belongs to the one lookup that made it; a shared one is the same object for
// every lookup that answers with it.
enum Ownership
{
    kOwn,
    kShared,
};

struct Expected
{
    // Compared as the exact class of the object, so a class derived from the expected one does not
    // pass.
    std::type_index converterClass;
    int32 kindOrPrecision; // the integer kind or the real precision; 0 where neither applies
    Ownership ownership;
};

struct Group
{
    Expected expected;
    std::vector<const char8*> ids;
};

// Built on the first call and kept for later ones. Names stand in one group only if class, number
// and ownership agree: "AudioSyncpoint" has the integer kind -1 like the shared group but gets a
// converter of its own, so it needs a separate row.
const std::vector<Group>& nameGroups()
{
    static const std::vector<Group> groups = {
        {{typeid(SignatureAttributeConverter), 0, kOwn}, {"MusicalSignature"}},
        {{typeid(MediaTypeAttributeConverter), 0, kOwn}, {"MediaType"}},
        {{typeid(PathAttributeConverter), 0, kOwn}, {"FilePath"}},
        {{typeid(StringAttributeConverter), 0, kShared},
         {"FileName",
          "FileType",
          "AudioMUID",
          "MediaProjectName",
          "MediaAuthor",
          "MediaCompany",
          "AudioNotes",
          "AudioScene",
          "AudioTake",
          "AudioReel",
          "AudioBWFDescription",
          "AudioBWFOrigRef",
          "AudioBWFCodingHistory",
          "AudioIXMLUser",
          "MediaArtist",
          "MediaAlbum",
          "MediaTrackTitle",
          "MediaComment",
          "MediaGenre",
          "MediaContentSummary",
          "MusicalMidiInstrument",
          "PlugInName",
          "PlugInCategory",
          "PlugInVendor",
          "SmfSongName",
          "SmfCopyRight",
          "TrackTemplateMidiDevice",
          "TrackTemplateTrackConfiguration",
          "MediaRecordingLocation",
          "MediaRecordingMethod",
          "MediaRecorderModel",
          "AudioReferenceLevel",
          "AudioBoomOperator",
          "AudioSoundMixer",
          "AudioSoundEditor",
          "AudioSoundSupervisor",
          "AudioEpisode",
          "AudioReRecordingMixer",
          "AudioActor",
          "AudioActorsText",
          "MediaLibraryName",
          "MediaLibraryManufacturerName",
          "AudioCDSetName",
          "AudioCDName",
          "AudioCDTrackNumber",
          "MediaRoomType",
          "ProgramName",
          "ProgramVersion",
          "FileScanState",
          "VideoCodecName",
          "ChunkInformation",
          "Qyx3UniqueID",
          "Qyx3UnitTypePath",
          "MediaFamily",
          "MediaContentSet",
          "MediaKeywords",
          "AudioSoundComponent"}},
        {{typeid(IntAttributeConverter), 5, kOwn}, {"FileDCreated", "FileDModified", "AudioRecordDate"}},
        {{typeid(IntAttributeConverter), 4, kOwn}, {"FileSize"}},
        {{typeid(IntAttributeConverter), 2, kOwn}, {"AudioSampleSize"}},
        {{typeid(IntAttributeConverter), 1, kOwn}, {"AudioChannels"}},
        {{typeid(IntAttributeConverter), 6, kOwn}, {"MediaStartTime"}},
        {{typeid(IntAttributeConverter), -1, kShared},
         {"MusicalGmSound",
          "MediaTrackNumber",
          "SmfTrackCount",
          "SmfBarCount",
          "SmfFileType",
          "MediaFrameCount",
          "ImgWidth",
          "ImgHeight",
          "TrackTemplateHasAudioInserts",
          "TrackTemplateHasAudioStrips",
          "TrackTemplateHasEQ",
          "TrackTemplateHasMidiInserts",
          "TrackTemplateMidiChannel",
          "TrackTemplateHasQyxi",
          "ImgDisplayWidth",
          "ImgDisplayHeight",
          "MusicalVoicingOptimized",
          "Qyx3PresetVersion",
          "MusicalBeats",
          "MediaRating",
          "AudioSampleFormat"}},
        {{typeid(FloatAttributeConverter), 2, kShared},
         {"AudioSampleRate", "AudioBitRate", "MediaFrameRate", "AudioBWFLoudnessValue",
          "AudioBWFLoudnessRange", "AudioBWFMaxTruePeakLevel", "AudioBWFMaxMomentaryLoudness",
          "AudioBWFMaxShortTermLoudness", "MediaPullFactor"}},
        {{typeid(FloatAttributeConverter), 3, kOwn}, {"MusicalTempo"}},
        {{typeid(BoolAttributeConverter), 0, kShared},
         {"MediaDropFrames", "TempoSync", "AudioWildtrack", "AudioFalseStart", "FileWriteProtect",
          "MediaPendingTags"}},
        {{typeid(TimeCodeAttributeConverter), 0, kOwn}, {"MediaDuration", "AudioOriginTime"}},
        {{typeid(IntAttributeConverter), -1, kOwn}, {"AudioSyncpoint"}},
        {{typeid(CommonAttributeConverter), 0, kOwn},
         {"AudioChannelList", "AudioRegionList", "AudioHitpointList", "AudioREXSliceList", "MusicalCategory",
          "MusicalInstrument", "MusicalStyle", "MusicalSubStyle", "MusicalCharacter", "MediaCategoryPost",
          "MediaApplicationType", "MediaTemplateCategory", "AudioImage"}},
        {{typeid(MusicalRootKeyAttributeConverter), 0, kOwn}, {"MusicalRootKey"}},
        {{typeid(DateAttributeConverter), 0, kOwn}, {"MediaReleaseDate"}},
    };
    return groups;
}

int32 kindOrPrecisionOf(const IAttributeConverter& converter)
{
    if (auto* integer = dynamic_cast<const IntAttributeConverter*>(&converter)) return integer->getKind();
    // A time code converter also passes as a real one here, so it has to be singled out and
    // answers 0, the number its row in the table carries. Without the inner test its precision
    // would be compared instead.
    if (auto* real = dynamic_cast<const FloatAttributeConverter*>(&converter))
        return dynamic_cast<const TimeCodeAttributeConverter*>(&converter) ? 0 : real->getPrecision();
    return 0;
}

// Compares pointers, not settings: an own integer converter with the same kind as the shared one
// is still not shared.
bool isShared(const std::shared_ptr<IAttributeConverter>& converter)
{
    return converter == sharedTextConverter() || converter == sharedIntegerConverter() ||
           converter == sharedRealConverter() || converter == sharedYesNoConverter();
}

// The adapter of a set sits over the set's own raw converter.
void expectAdapterOver(const ConverterSet& set)
{
    // The set exposes the adapter only through its interface, so the cast both proves the class
    // and gives access to the converter inside.
    auto* adapter = dynamic_cast<LegacyConverterAdapter*>(set.valueConverter.get());
    ASSERT_NE(nullptr, adapter);
    EXPECT_EQ(set.rawConverter, adapter->getConverter());
    // A count of 1 means that the set is the adapter's only holder, so the adapter goes away with
    // the set.
    EXPECT_EQ(1, adapter->referenceCount());
}

TEST(ConverterForName, GivesEachKnownIdItsConverter)
{
    std::set<std::string> seen;
    for (const Group& group : nameGroups())
    {
        for (const char8* id : group.ids)
        {
            // Adds the id to the message of a failure, including one inside the helper called
            // below, which does not know the id itself.
            SCOPED_TRACE(id);
            // Collecting into a set lets a name listed twice count once, so the total at the end
            // notices a doubled row as well as a lost one.
            seen.insert(id);
            const ConverterSet set = converterForName(id);
            ASSERT_FALSE(set.isEmpty());
            expectAdapterOver(set);
            // Naming the object first gives typeid a plain reference; on a class with virtual
            // functions it then yields the class of the actual object, not that of the interface.
            const auto& converter = *set.rawConverter;
            EXPECT_EQ(group.expected.converterClass, std::type_index(typeid(converter)));
            EXPECT_EQ(group.expected.kindOrPrecision, kindOrPrecisionOf(*set.rawConverter));
            EXPECT_EQ(group.expected.ownership == kShared, isShared(set.rawConverter));
            // An own converter is made afresh for every record.
            const ConverterSet again = converterForName(id);
            // The first set is still alive here, so a newly made converter cannot happen to get
            // the same address, and equal pointers really mean one shared object.
            EXPECT_EQ(group.expected.ownership == kShared, again.rawConverter == set.rawConverter);
        }
    }
    EXPECT_EQ(122u, seen.size());
}

TEST(ConverterForName, KnowsNoOtherIds)
{
    // Names are matched whole and with case: one id here adds a letter to a known name, another is
    // a known name in lower case, and "Tempo" is only the end of one.
    for (const char8* id : {"MediaArtistX", "mediaartist", "", "Tempo", "UserText_Mood"})
    {
        const ConverterSet set = converterForName(id);
        EXPECT_TRUE(set.isEmpty()) << id;
        EXPECT_FALSE(set.valueConverter) << id;
    }
    // A null name is a permitted question and gets the empty answer.
    EXPECT_TRUE(converterForName(nullptr).isEmpty());
}

TEST(ConverterForType, SharesTheCommonKindsAndMakesRealNumbers)
{
    // The types 0, 1 and 2 give the shared converters whatever the precision passed along, as
    // these are the same objects for every caller.
    EXPECT_EQ(sharedTextConverter(), converterForType("A", 0, 2).rawConverter);
    EXPECT_EQ(sharedIntegerConverter(), converterForType("A", 1, 2).rawConverter);
    EXPECT_EQ(sharedYesNoConverter(), converterForType("A", 2, 2).rawConverter);
    // A real converter takes the precision of its call, so it cannot be shared. That holds even
    // for 2, the precision the shared real converter also has, and -1 is handed on unchanged.
    for (int16 precision : {int16(5), int16(-1), int16(2)})
    {
        const ConverterSet set = converterForType("A", 3, precision);
        auto* real = dynamic_cast<FloatAttributeConverter*>(set.rawConverter.get());
        ASSERT_NE(nullptr, real);
        EXPECT_EQ(precision, real->getPrecision());
        EXPECT_FALSE(isShared(set.rawConverter));
        expectAdapterOver(set);
    }
    // The numbers just outside the range, -1 and 7, are treated like the types 4 to 6, which have
    // no converter by type.
    for (int32 type : {4, 5, 6, -1, 7})
        EXPECT_TRUE(converterForType("A", type, 2).isEmpty()) << type;
}

TEST(SharedConverters, AreMadeOnceAcrossThreads)
{
    // Sized before the threads start: each thread writes only its own element, so the vector needs
    // no lock.
    std::vector<const IAttributeConverter*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back(
            [&seen, i]
            {
                for (int round = 0; round < 200; ++round)
                {
                    ConverterSet set = converterForName("MediaArtist");
                    // The set ends with the round; the plain pointer is kept only to compare its
                    // address and holds no reference.
                    seen[i] = set.rawConverter.get();
                }
            });
    // The joins must come before the comparison, which reads what the threads wrote.
    for (std::thread& thread : threads)
        thread.join();
    for (const IAttributeConverter* converter : seen)
        EXPECT_EQ(sharedTextConverter().get(), converter);
    // With the threads' sets gone, only the shared holder itself is left. A set kept alive
    // elsewhere in the program, for instance in a static, would raise this number.
    EXPECT_EQ(1, sharedTextConverter().use_count());
}

} // namespace
} // namespace Quelmarsh::QmMedia::Raw
