/*
 * Chooses the converter for a media attribute, by its name from a fixed table or by its type. Both
 * lookups end in setOver, which wraps the chosen raw converter in an adapter and returns the two
 * together. The plain text, integer, real and yes/no converters exist once and are handed out by
 * the shared functions, while the other makers create a new object at each lookup. An unknown name
 * or type yields an empty set, so callers must test the result before they use it.
 */
#include "media/model/converterset.h"

#include "media/model/iattributerecord.h"
#include "media/model/legacyconverteradapter.h"
#include "media/model/rawconverters.h"

#include <cstring>
#include <iterator>

namespace Quelmarsh::QmMedia::Raw
{

namespace
{

// Display kinds of the integer converter.
constexpr int32 kPlainKind = -1;
constexpr int32 kChannelsKind = 1;
constexpr int32 kSampleSizeKind = 2;
constexpr int32 kFileSizeKind = 4;
constexpr int32 kDateTimeKind = 5;
constexpr int32 kDurationKind = 6;

constexpr int16 kSharedPrecision = 2;
// Differs from the shared precision, so the tempo entry cannot use the shared real converter and
// has a maker of its own.
constexpr int16 kTempoPrecision = 3;

// Recipes that the name table refers to and make carries out. Members with Shared in their name
// lead to one object for the whole process, the others to a new object at each lookup. A new
// member needs a case in make, or its names end up with an empty set.
enum class Maker
{
    kSignature,
    kMediaType,
    kPath,
    kSharedText,
    kDateTime,
    kFileSize,
    kSampleSize,
    kChannels,
    kDuration,
    kSharedInteger,
    kSharedReal,
    kTempo,
    kSharedYesNo,
    kTimeCode,
    kOwnInteger,
    kCommon,
    kRootKey,
    kDate,
};

// One table row; it stores a recipe instead of a converter, so the table stays a compile-time
// constant and nothing is created until a name is asked for.
struct NamedConverter
{
    const char8* id;
    Maker maker;
};

// The ids the system knows, in the order of their groups.
constexpr NamedConverter kNameTable[] = {
    {"MusicalSignature", Maker::kSignature},
    {"MediaType", Maker::kMediaType},
    {"FilePath", Maker::kPath},
    {"FileName", Maker::kSharedText},
    {"FileType", Maker::kSharedText},
    {"AudioMUID", Maker::kSharedText},
    {"MediaProjectName", Maker::kSharedText},
    {"MediaAuthor", Maker::kSharedText},
    {"MediaCompany", Maker::kSharedText},
    {"AudioNotes", Maker::kSharedText},
    {"AudioScene", Maker::kSharedText},
    {"AudioTake", Maker::kSharedText},
    {"AudioReel", Maker::kSharedText},
    {"AudioBWFDescription", Maker::kSharedText},
    {"AudioBWFOrigRef", Maker::kSharedText},
    {"AudioBWFCodingHistory", Maker::kSharedText},
    {"AudioIXMLUser", Maker::kSharedText},
    {"MediaArtist", Maker::kSharedText},
    {"MediaAlbum", Maker::kSharedText},
    {"MediaTrackTitle", Maker::kSharedText},
    {"MediaComment", Maker::kSharedText},
    {"MediaGenre", Maker::kSharedText},
    {"MediaContentSummary", Maker::kSharedText},
    {"MusicalMidiInstrument", Maker::kSharedText},
    {"PlugInName", Maker::kSharedText},
    {"PlugInCategory", Maker::kSharedText},
    {"PlugInVendor", Maker::kSharedText},
    {"SmfSongName", Maker::kSharedText},
    {"SmfCopyRight", Maker::kSharedText},
    {"TrackTemplateMidiDevice", Maker::kSharedText},
    {"TrackTemplateTrackConfiguration", Maker::kSharedText},
    {"MediaRecordingLocation", Maker::kSharedText},
    {"MediaRecordingMethod", Maker::kSharedText},
    {"MediaRecorderModel", Maker::kSharedText},
    {"AudioReferenceLevel", Maker::kSharedText},
    {"AudioBoomOperator", Maker::kSharedText},
    {"AudioSoundMixer", Maker::kSharedText},
    {"AudioSoundEditor", Maker::kSharedText},
    {"AudioSoundSupervisor", Maker::kSharedText},
    {"AudioEpisode", Maker::kSharedText},
    {"AudioReRecordingMixer", Maker::kSharedText},
    {"AudioActor", Maker::kSharedText},
    {"AudioActorsText", Maker::kSharedText},
    {"MediaLibraryName", Maker::kSharedText},
    {"MediaLibraryManufacturerName", Maker::kSharedText},
    {"AudioCDSetName", Maker::kSharedText},
    {"AudioCDName", Maker::kSharedText},
    {"AudioCDTrackNumber", Maker::kSharedText},
    {"MediaRoomType", Maker::kSharedText},
    {"ProgramName", Maker::kSharedText},
    {"ProgramVersion", Maker::kSharedText},
    {"FileScanState", Maker::kSharedText},
    {"VideoCodecName", Maker::kSharedText},
    {"ChunkInformation", Maker::kSharedText},
    {"Qyx3UniqueID", Maker::kSharedText},
    {"Qyx3UnitTypePath", Maker::kSharedText},
    {"MediaFamily", Maker::kSharedText},
    {"MediaContentSet", Maker::kSharedText},
    {"MediaKeywords", Maker::kSharedText},
    {"AudioSoundComponent", Maker::kSharedText},
    {"FileDCreated", Maker::kDateTime},
    {"FileDModified", Maker::kDateTime},
    {"AudioRecordDate", Maker::kDateTime},
    {"FileSize", Maker::kFileSize},
    {"AudioSampleSize", Maker::kSampleSize},
    {"AudioChannels", Maker::kChannels},
    {"MediaStartTime", Maker::kDuration},
    {"MusicalGmSound", Maker::kSharedInteger},
    {"MediaTrackNumber", Maker::kSharedInteger},
    {"SmfTrackCount", Maker::kSharedInteger},
    {"SmfBarCount", Maker::kSharedInteger},
    {"SmfFileType", Maker::kSharedInteger},
    {"MediaFrameCount", Maker::kSharedInteger},
    {"ImgWidth", Maker::kSharedInteger},
    {"ImgHeight", Maker::kSharedInteger},
    {"TrackTemplateHasAudioInserts", Maker::kSharedInteger},
    {"TrackTemplateHasAudioStrips", Maker::kSharedInteger},
    {"TrackTemplateHasEQ", Maker::kSharedInteger},
    {"TrackTemplateHasMidiInserts", Maker::kSharedInteger},
    {"TrackTemplateMidiChannel", Maker::kSharedInteger},
    {"TrackTemplateHasQyxi", Maker::kSharedInteger},
    {"ImgDisplayWidth", Maker::kSharedInteger},
    {"ImgDisplayHeight", Maker::kSharedInteger},
    {"MusicalVoicingOptimized", Maker::kSharedInteger},
    {"Qyx3PresetVersion", Maker::kSharedInteger},
    {"MusicalBeats", Maker::kSharedInteger},
    {"MediaRating", Maker::kSharedInteger},
    {"AudioSampleFormat", Maker::kSharedInteger},
    {"AudioSampleRate", Maker::kSharedReal},
    {"AudioBitRate", Maker::kSharedReal},
    {"MediaFrameRate", Maker::kSharedReal},
    {"AudioBWFLoudnessValue", Maker::kSharedReal},
    {"AudioBWFLoudnessRange", Maker::kSharedReal},
    {"AudioBWFMaxTruePeakLevel", Maker::kSharedReal},
    {"AudioBWFMaxMomentaryLoudness", Maker::kSharedReal},
    {"AudioBWFMaxShortTermLoudness", Maker::kSharedReal},
    {"MediaPullFactor", Maker::kSharedReal},
    {"MusicalTempo", Maker::kTempo},
    {"MediaDropFrames", Maker::kSharedYesNo},
    {"TempoSync", Maker::kSharedYesNo},
    {"AudioWildtrack", Maker::kSharedYesNo},
    {"AudioFalseStart", Maker::kSharedYesNo},
    {"FileWriteProtect", Maker::kSharedYesNo},
    {"MediaPendingTags", Maker::kSharedYesNo},
    {"MediaDuration", Maker::kTimeCode},
    {"AudioOriginTime", Maker::kTimeCode},
    {"AudioSyncpoint", Maker::kOwnInteger},
    {"AudioChannelList", Maker::kCommon},
    {"AudioRegionList", Maker::kCommon},
    {"AudioHitpointList", Maker::kCommon},
    {"AudioREXSliceList", Maker::kCommon},
    {"MusicalCategory", Maker::kCommon},
    {"MusicalInstrument", Maker::kCommon},
    {"MusicalStyle", Maker::kCommon},
    {"MusicalSubStyle", Maker::kCommon},
    {"MusicalCharacter", Maker::kCommon},
    {"MediaCategoryPost", Maker::kCommon},
    {"MediaApplicationType", Maker::kCommon},
    {"MediaTemplateCategory", Maker::kCommon},
    {"AudioImage", Maker::kCommon},
    {"MusicalRootKey", Maker::kRootKey},
    {"MediaReleaseDate", Maker::kDate},
};
// The count has to change together with the table, so a row added or lost by accident stops the
// build.
static_assert(std::size(kNameTable) == 122);

// Turns a recipe into a converter. The shared cases return a copy of a static pointer, so lookups
// of "FileName" and "FileType" get the same object, whereas "FileDCreated" and "FileDModified" get
// two separate ones that are set up alike.
std::shared_ptr<IAttributeConverter> make(Maker maker)
{
    switch (maker)
    {
    case Maker::kSignature:
        return std::make_shared<SignatureAttributeConverter>();
    case Maker::kMediaType:
        return std::make_shared<MediaTypeAttributeConverter>();
    case Maker::kPath:
        return std::make_shared<PathAttributeConverter>();
    case Maker::kSharedText:
        return sharedTextConverter();
    case Maker::kDateTime:
        // The integer cases build the same class and differ only in the kind they pass:
        // "FileDCreated" gets kind 5, "FileSize" kind 4 and "AudioChannels" kind 1.
        return std::make_shared<IntAttributeConverter>(kDateTimeKind);
    case Maker::kFileSize:
        return std::make_shared<IntAttributeConverter>(kFileSizeKind);
    case Maker::kSampleSize:
        return std::make_shared<IntAttributeConverter>(kSampleSizeKind);
    case Maker::kChannels:
        return std::make_shared<IntAttributeConverter>(kChannelsKind);
    case Maker::kDuration:
        return std::make_shared<IntAttributeConverter>(kDurationKind);
    case Maker::kSharedInteger:
        return sharedIntegerConverter();
    case Maker::kSharedReal:
        return sharedRealConverter();
    case Maker::kTempo:
        return std::make_shared<FloatAttributeConverter>(kTempoPrecision);
    case Maker::kSharedYesNo:
        return sharedYesNoConverter();
    case Maker::kTimeCode:
        return std::make_shared<TimeCodeAttributeConverter>();
    case Maker::kOwnInteger:
        // Set up exactly like the shared integer converter, but as an object of its own, so
        // nothing done to it reaches the names that share the other.
        return std::make_shared<IntAttributeConverter>(kPlainKind);
    case Maker::kCommon:
        return std::make_shared<CommonAttributeConverter>();
    case Maker::kRootKey:
        return std::make_shared<MusicalRootKeyAttributeConverter>();
    case Maker::kDate:
        return std::make_shared<DateAttributeConverter>();
    }
    // Reached only by a value without a case; setOver turns the null into an empty set.
    return nullptr;
}

ConverterSet setOver(std::shared_ptr<IAttributeConverter> converter)
{
    ConverterSet set;
    if (!converter) return set;
    // The adapter is given the pointer before the move below empties it, so both members work on
    // the same raw converter. In the other order the adapter would receive null.
    set.valueConverter = owned<IAttributeValueConverter>(new LegacyConverterAdapter(converter));
    set.rawConverter = std::move(converter);
    return set;
}

} // namespace

// Built at the first call and kept until the process ends; the language runs such an
// initialisation once even when several threads call at the same time. make and setOver copy the
// pointer, not the converter.
const std::shared_ptr<IAttributeConverter>& sharedTextConverter()
{
    static const std::shared_ptr<IAttributeConverter> converter =
        std::make_shared<StringAttributeConverter>();
    return converter;
}

const std::shared_ptr<IAttributeConverter>& sharedIntegerConverter()
{
    static const std::shared_ptr<IAttributeConverter> converter =
        std::make_shared<IntAttributeConverter>(kPlainKind);
    return converter;
}

// One object means one precision: its users all get 2, and whoever needs another has to create a
// converter, as converterForType does.
const std::shared_ptr<IAttributeConverter>& sharedRealConverter()
{
    static const std::shared_ptr<IAttributeConverter> converter =
        std::make_shared<FloatAttributeConverter>(kSharedPrecision);
    return converter;
}

const std::shared_ptr<IAttributeConverter>& sharedYesNoConverter()
{
    static const std::shared_ptr<IAttributeConverter> converter = std::make_shared<BoolAttributeConverter>();
    return converter;
}

ConverterSet converterForName(const char8* attributeId)
{
    if (!attributeId) return {};
    // Linear search with an exact, case-sensitive comparison; the first equal id wins.
    // "MusicalTempo" finds kTempo and gets a new real converter with precision 3, while
    // "musicaltempo" finds nothing.
    for (const NamedConverter& entry : kNameTable)
        if (std::strcmp(entry.id, attributeId) == 0) return setOver(make(entry.maker));
    return {};
}

// Only the type counts; the id is accepted but not read. The precision matters for real values
// alone and is ignored for text, integer and yes/no, which come from the shared converters.
ConverterSet converterForType(const char8* /*attributeId*/, int32 type, int16 precision)
{
    switch (type)
    {
    case kAttributeText:
        return setOver(sharedTextConverter());
    case kAttributeInteger:
        return setOver(sharedIntegerConverter());
    case kAttributeYesNo:
        return setOver(sharedYesNoConverter());
    case kAttributeReal:
        // Created for each call because the precision is the caller's. It is passed on as given:
        // unlike in createForUserType, a negative value is not replaced by 2 here.
        return setOver(std::make_shared<FloatAttributeConverter>(precision));
    default:
        return {};
    }
}

} // namespace Quelmarsh::QmMedia::Raw
