/*
 * Holds the built-in attributes as one compile-time table and offers it in two ways: as a
 * read-only view and as a series of registrations with the media service's setup interface. Both
 * read the same rows in the same order, so an added or changed row shows up in both. The array
 * size is written out as 88: one more row does not compile until the number is raised, and a
 * number above the row count would add blank entries that get registered too.
 */
#include "server/standardattributes.h"

#include "media/service/ivarnholdsetup.h"

#include <array>

namespace Quelmarsh::Zentrome
{
namespace
{

// These type codes go to registerAttribute as plain numbers, so renumbering one changes what the
// setup interface is told. No row uses 5, and there is no constant for it here.
constexpr int32 kText = 0;
// Covers more than counts: the file and recording dates use it, and so do the three "Has" rows of
// the track templates, which are not kBool.
constexpr int32 kInteger = 1;
constexpr int32 kBool = 2;
// The rows of this type are the ones that carry a precision: 0, 2 or 3. A new row of this type
// should state one too, to stay in line with them.
constexpr int32 kReal = 3;
// Used by "FilePath" alone; the other texts in the table are kText.
constexpr int32 kUrl = 4;
// Used by "MusicalSignature" and "MediaReleaseDate"; the release date is thus typed differently
// from the other dates, which are integers.
constexpr int32 kObject = 6;
// Marks a row without a precision. It cannot be 0, because 0 is a precision in its own right, as
// in "MediaDuration".
constexpr int16 kNone = -1;

// Ids and display names as the clients know them, spelling included.
constexpr std::array<StandardAttribute, 88> kAttributes{{
    {"FilePath", u"Path", kUrl, kNone},
    {"TrackTemplateHasAudioInserts", u"Has Audio Inserts", kInteger, kNone},
    {"TrackTemplateHasEQ", u"Has EQ", kInteger, kNone},
    {"TrackTemplateHasQyxi", u"Has Qyxi", kInteger, kNone},
    {"MediaType", u"Media Type", kText, kNone},
    {"FileName", u"Name", kText, kNone},
    {"FileType", u"File Type", kText, kNone},
    {"FileDCreated", u"Date Created", kInteger, kNone},
    {"FileDModified", u"Date Modified", kInteger, kNone},
    {"FileSize", u"Size", kInteger, kNone},
    {"AudioSampleSize", u"Bit Depth", kInteger, kNone},

    {"AudioSampleRate", u"Sample Rate", kReal, 2},
    {"AudioChannels", u"Channels", kInteger, kNone},
    {"AudioBitRate", u"Bit Rate", kReal, 2},
    {"MediaDuration", u"Duration", kReal, 0},
    {"AudioOriginTime", u"Origin Time", kReal, 0},
    {"AudioSyncpoint", u"Snap Point", kInteger, kNone},
    {"AudioMUID", u"Unique ID", kText, kNone},
    {"MediaFrameRate", u"Frame Rate", kReal, 2},

    {"MediaProjectName", u"Project Name", kText, kNone},
    {"MediaAuthor", u"Author", kText, kNone},
    {"AudioRecordDate", u"Date Recorded", kInteger, kNone},
    {"AudioNotes", u"Notes", kText, kNone},
    {"AudioScene", u"Scene", kText, kNone},
    {"AudioTake", u"Take", kText, kNone},
    {"AudioReel", u"Reel", kText, kNone},
    {"AudioWildtrack", u"Wild Track", kBool, kNone},
    {"AudioFalseStart", u"False Start", kBool, kNone},
    {"AudioBWFDescription", u"BWF Description", kText, kNone},
    {"AudioBWFOrigRef", u"BWF Origin Reference", kText, kNone},
    {"AudioBWFCodingHistory", u"BWF Coding History", kText, kNone},
    {"AudioIXMLUser", u"IXML User Chunk", kText, kNone},

    {"TempoSync", u"Follow Tempo", kBool, kNone},
    {"MusicalTempo", u"Tempo", kReal, 3},
    {"MusicalBeats", u"Bars & Beats", kInteger, kNone},
    {"MusicalSignature", u"Signature", kObject, kNone},
    {"MusicalRootKey", u"Key", kInteger, kNone},
    {"MusicalCategory", u"Category", kText, kNone},
    {"MusicalStyle", u"Style", kText, kNone},
    {"MusicalInstrument", u"Sub Category", kText, kNone},
    {"MusicalSubStyle", u"Sub Style", kText, kNone},
    {"MusicalCharacter", u"Character", kText, kNone},
    {"MusicalProperties", u"Properties", kText, kNone},
    {"MusicalMoods", u"Moods", kText, kNone},
    {"MusicalArticulations", u"Articulations", kText, kNone},
    {"MusicalGmSound", u"GM Sound", kInteger, kNone},

    {"MediaArtist", u"Artist", kText, kNone},
    {"MediaAlbum", u"Album", kText, kNone},
    {"MediaTrackTitle", u"Track Title", kText, kNone},
    {"MediaTrackNumber", u"Track Number", kInteger, kNone},
    {"MediaComment", u"Comment", kText, kNone},
    {"MediaGenre", u"Genre", kText, kNone},
    {"MediaReleaseDate", u"Release Date", kObject, kNone},
    {"MediaRating", u"Rating", kInteger, kNone},
    {"MediaFamily", u"Family Name", kText, kNone},
    {"MusicalMidiInstrument", u"Instrument", kText, kNone},
    {"PlugInName", u"PlugIn Name", kText, kNone},
    {"PlugInCategory", u"PlugIn Category", kText, kNone},
    {"PlugInVendor", u"PlugIn Vendor", kText, kNone},

    {"SmfSongName", u"Song Name", kText, kNone},
    {"SmfCopyRight", u"CopyRight", kText, kNone},
    {"SmfTrackCount", u"Track Count", kInteger, kNone},
    {"SmfBarCount", u"Bar Count", kInteger, kNone},
    {"SmfFileType", u"SMF-Type", kInteger, kNone},
    {"MediaFrameCount", u"Frame Count", kInteger, kNone},
    {"ImgWidth", u"Width", kInteger, kNone},
    {"ImgHeight", u"Height", kInteger, kNone},

    {"MediaRecordingLocation", u"Recording Location", kText, kNone},
    {"MediaRecordingMethod", u"Recording Method", kText, kNone},
    {"MediaRecorderModel", u"Recorder Model", kText, kNone},
    {"AudioReferenceLevel", u"Reference Level", kText, kNone},
    {"AudioBoomOperator", u"Boom Operator", kText, kNone},
    {"AudioSoundMixer", u"Sound Mixer", kText, kNone},
    {"AudioSoundEditor", u"Sound Editor", kText, kNone},
    {"AudioSoundSupervisor", u"Sound Supervisor", kText, kNone},
    {"AudioEpisode", u"Episode", kText, kNone},
    {"AudioReRecordingMixer", u"Re-Recording Mixer", kText, kNone},
    {"AudioActor", u"Actor", kText, kNone},
    {"AudioActorsText", u"Actors Text", kText, kNone},

    {"MediaLibraryName", u"Library Name", kText, kNone},
    {"MediaLibraryManufacturerName", u"Library Manufacturer", kText, kNone},
    {"AudioCDSetName", u"CD Set Name", kText, kNone},
    {"AudioCDName", u"CD Name", kText, kNone},
    {"AudioCDTrackNumber", u"CD Track Number", kInteger, kNone},
    {"MediaCategoryPost", u"Category Post", kText, kNone},
    {"MediaApplicationType", u"Application Type", kText, kNone},
    {"Qyx3UniqueID", u"Qyx3 Unique ID", kText, kNone},
    {"FileScanState", u"Scan State", kText, kNone},
}};

} // namespace

// The view points at the constant table, which lives as long as the program, so a caller may keep
// it. Rows are best looked up by id, since display names can mislead: "MusicalInstrument" is shown
// as "Sub Category", and "Instrument" belongs to "MusicalMidiInstrument".
std::span<const StandardAttribute> standardAttributes()
{
    return kAttributes;
}

// Without a setup interface nothing is registered and the caller is not told. Each call goes
// through the whole table again, as no note is kept of an earlier registration.
void registerStandardAttributes(QmMedia::IVarnholdSetup* setup)
{
    if (!setup) return;
    // The last two arguments are the same for each row: "MusicalTempo" goes out with the name
    // "Tempo", type 3, precision 3, then 0 and null. No result is looked at, so the loop does not
    // stop at an attribute the setup turns down.
    for (const StandardAttribute& attribute : kAttributes)
        setup->registerAttribute(attribute.id, attribute.displayName, attribute.type, attribute.precision, 0,
                                 nullptr);
}

} // namespace Quelmarsh::Zentrome
