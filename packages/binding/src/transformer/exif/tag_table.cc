/*
 * Holds a compile-time table that gives each known tag number its display name, expected type and
 * count, and the rule for its text, and finds rows in it by binary search. Small constexpr
 * builders make the rows, filling in what a family of tags has in common. The choice lists stand
 * before the table because its rows hold spans over them. Nothing is built at run time and results
 * point into static storage, so callers may keep them. The search needs ascending tag numbers,
 * which a static_assert checks.
 */
#include "transformer/exif/tag_table.h"

#include <algorithm>
#include <array>

namespace imgbind::exif {
namespace {

using T = TiffType;
using R = TextRule;

// Both ends are equal, so bounded() is true for the result, while kAnyCount spans 0 to the largest
// uint32_t and is not bounded.
constexpr CountRange exactly(uint32_t n) { return {n, n}; }

// The builders fill ExifTagInfo by position, so reordering its fields means changing each of them.
// Fields left out here keep their defaults: no choices, no prefix or suffix, and Completion::None.
constexpr ExifTagInfo text(uint16_t tag, std::string_view name, std::string_view id) {
  return {tag, name, id, T::Ascii, kAnyCount, R::Generic};
}
// The keys in `choices` must be character codes here, because the rule looks up a one-character
// text and not a number.
constexpr ExifTagInfo ascii_choice(uint16_t tag, std::string_view name, std::string_view id,
                                   std::span<const Choice> choices) {
  return {tag, name, id, T::Ascii, kAnyCount, R::AsciiChoice, choices};
}
// The expected type is U16 with exactly one value, so the keys in `choices` must fit in 16 bits.
constexpr ExifTagInfo choice(uint16_t tag, std::string_view name, std::string_view id,
                             std::span<const Choice> choices) {
  return {tag, name, id, T::U16, exactly(1), R::Enumeration, choices};
}
// The type is a parameter because some of these tags are signed: the exposure bias is an IRational
// and the aperture a URational. With places 1 and prefix "f/", a rational of 28/10 reads "f/2.8".
constexpr ExifTagInfo fixed(uint16_t tag, std::string_view name, std::string_view id, TiffType type,
                            uint8_t places, std::string_view prefix, std::string_view suffix) {
  return {tag, name, id, type, exactly(1), R::Fixed, {}, places, prefix, suffix};
}
// The row expects a URational whichever decimal rule is passed; DecimalAnyRational widens what the
// text rule accepts, not the type listed here. The empty values before the suffix stand for
// choices, places and prefix.
constexpr ExifTagInfo decimal(uint16_t tag, std::string_view name, std::string_view id,
                              TextRule rule, std::string_view suffix = {}) {
  return {tag, name, id, T::URational, exactly(1), rule, {}, 0, {}, suffix};
}
// The count is open by default; the file source and scene type rows narrow it to exactly one byte.
constexpr ExifTagInfo undefined(uint16_t tag, std::string_view name, std::string_view id,
                                TextRule rule, CountRange count = kAnyCount) {
  return {tag, name, id, T::Undefined, count, rule};
}
// The general builder, for rows that need their own type, count and rule but no choices, places,
// prefix or suffix.
constexpr ExifTagInfo rule(uint16_t tag, std::string_view name, std::string_view id, TiffType type,
                           CountRange count, TextRule rule) {
  return {tag, name, id, type, count, rule};
}
// With the suffix " mm", a value of 50 reads "50 mm".
constexpr ExifTagInfo unsigned_suffix(uint16_t tag, std::string_view name, std::string_view id,
                                      std::string_view suffix) {
  return {tag, name, id, T::U16, exactly(1), R::UnsignedSuffix, {}, 0, {}, suffix};
}
// Works on a copy, so it can wrap another builder's result within a constant expression. `related`
// is a tag number, and its default 0 is itself a known tag (0x0000), so Completion::None is what
// marks a row without a completion.
constexpr ExifTagInfo completed(ExifTagInfo info, Completion completion, uint16_t related) {
  info.completion = completion;
  info.related = related;
  return info;
}
// Three rationals hold degrees, minutes and seconds. The hemisphere is in a separate tag, so for
// 0x0002 a related text "N" from 0x0001 adds " N" at the end.
constexpr ExifTagInfo coordinate(uint16_t tag, std::string_view name, std::string_view id,
                                 uint16_t reference) {
  return completed(rule(tag, name, id, T::URational, exactly(3), R::GpsCoordinate),
                   Completion::Reference, reference);
}
// The number alone has no unit, so the text of the unit tag completes it: 72 with a unit value of
// 2 reads "72 pixels per in".
constexpr ExifTagInfo resolution(uint16_t tag, std::string_view name, std::string_view id,
                                 uint16_t unit) {
  return completed(decimal(tag, name, id, R::DecimalAnyRational), Completion::PixelsPer, unit);
}

// The keys are characters stored as numbers, so 'A' is 65. These lists belong to ascii_choice
// rows.
constexpr Choice kGpsStatus[] = {{'A', "Measurement in progress"},
                                 {'V', "Measurement is interoperability"}};
// The keys are the digits as characters: '2' is 50, and a key written as plain 2 would not match
// the text "2".
constexpr Choice kMeasureMode[] = {{'2', "2-dimension"}, {'3', "3-dimension"}};
// Besides being the text of its own tag, each entry is appended to the GPS speed, so it must read
// well after a number: 12.5 with "K" gives "12.5 km/h".
constexpr Choice kSpeedRef[] = {{'K', "km/h"}, {'M', "mi/h"}, {'N', "kn"}};
// Kept apart from the speed list because the same letter needs another text: 'M' is "mi" here and
// "mi/h" there. It completes the destination distance, where 1.5 with "K" reads "1.500 km".
constexpr Choice kDistanceRef[] = {{'K', "km"}, {'M', "mi"}, {'N', "kn"}};
// Shared by the track, image direction and destination bearing references. The matching angle rows
// carry a fixed "°" suffix and no completion, so these texts appear only under the reference tags'
// own names.
constexpr Choice kBearingRef[] = {{'M', "Magnetic bearing"}, {'T', "True bearing"}};
// From here on the keys are plain numbers for choice rows, except where a list says otherwise by
// using character literals.
constexpr Choice kDifferential[] = {{0, "Measurement without differential correction"},
                                    {1, "Differential correction applied"}};
// The values 2, 4, 5 and 7 have no row, so they count as unlisted, with a text such as "Unknown
// (0112=2)". This list affects only the readable text; ExifResult::orientation carries the raw
// number.
constexpr Choice kOrientation[] = {{1, "Straight"},
                                   {3, "Upside down"},
                                   {6, "Rotated to left"},
                                   {8, "Rotated to right"},
                                   {9, "Undefined"}};
// Serves both the image and the focal plane unit tags. The short forms "in" and "cm" matter
// because they are also placed after " pixels per ".
constexpr Choice kResolutionUnit[] = {{1, "Unitless"}, {2, "in"}, {3, "cm"}};
constexpr Choice kExposureProgram[] = {{1, "Manual control"},
                                       {2, "Program control"},
                                       {3, "Aperture priority"},
                                       {4, "Shutter priority"},
                                       {5, "Program creative (slow program)"},
                                       {6, "Program creative (high-speed program)"},
                                       {7, "Portrait mode"},
                                       {8, "Landscape mode"}};
// Values 4 to 7 name combinations of the first three kinds, but they are not bit flags: 3 is ISO
// speed alone, and 1 together with 2 is 4.
constexpr Choice kSensitivityType[] = {
    {0, "Unknown"},
    {1, "Standard output sensitivity (SOS)"},
    {2, "Recommended exposure index (REI)"},
    {3, "ISO speed"},
    {4, "Standard output sensitivity (SOS) and recommended exposure index (REI)"},
    {5, "Standard output sensitivity (SOS) and ISO speed"},
    {6, "Recommended exposure index (REI) and ISO speed"},
    {7, "Standard output sensitivity (SOS) and recommended exposure index (REI) and ISO speed"}};
// The keys jump from 6 to 255, so a row's position cannot stand in for its value and the lookup
// has to compare keys.
constexpr Choice kMeteringMode[] = {
    {0, "Unknown"}, {1, "Average"},    {2, "Center-weighted average"},
    {3, "Spot"},    {4, "Multi-spot"}, {5, "Pattern"},
    {6, "Partial"}, {255, "Other"}};
// The keys leave out 5 to 8, 16, and 25 to 254. A new source needs its own explicit key, not just
// a place in the list.
constexpr Choice kLightSource[] = {{0, "Unknown"},
                                   {1, "Daylight"},
                                   {2, "Fluorescent"},
                                   {3, "Tungsten"},
                                   {4, "Flash"},
                                   {9, "Fine weather"},
                                   {10, "Cloudy weather"},
                                   {11, "Shade"},
                                   {12, "Daylight fluorescent (D)"},
                                   {13, "Day white fluorescent (N)"},
                                   {14, "Cool white fluorescent (W)"},
                                   {15, "White fluorescent (WW)"},
                                   {17, "Standard light A"},
                                   {18, "Standard light B"},
                                   {19, "Standard light C"},
                                   {20, "D55"},
                                   {21, "D65"},
                                   {22, "D75"},
                                   {23, "D50"},
                                   {24, "ISO studio tungsten"},
                                   {255, "Other"}};
// 65535 is the largest value a U16 can hold, so it still fits the type that choice() sets.
constexpr Choice kColorSpace[] = {{1, "sRGB"}, {65535, "Uncalibrated"}};
// 6 has no row and is treated as unlisted, while 1 is a listed value whose text happens to be "Not
// defined".
constexpr Choice kSensingMethod[] = {{1, "Not defined"},
                                     {2, "One-chip color area sensor"},
                                     {3, "Two-chip color area sensor"},
                                     {4, "Three-chip color area sensor"},
                                     {5, "Color sequential area sensor"},
                                     {7, "Trilinear sensor"},
                                     {8, "Color sequential linear sensor"}};
constexpr Choice kCustomRendered[] = {{0, "Normal"}, {1, "Custom"}};
constexpr Choice kExposureMode[] = {
    {0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}};
constexpr Choice kWhiteBalance[] = {{0, "Auto"}, {1, "Manual"}};
constexpr Choice kSceneCapture[] = {
    {0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}};
constexpr Choice kGainControl[] = {{0, "None"},
                                   {1, "Low gain up"},
                                   {2, "High gain up"},
                                   {3, "Low gain down"},
                                   {4, "High gain down"}};
// Shared by contrast and sharpness. Saturation uses the same numbers but needs other words for 1
// and 2, hence its own list below.
constexpr Choice kSoftHard[] = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}};
constexpr Choice kSaturation[] = {{0, "Normal"}, {1, "Low"}, {2, "High"}};
// 0 is a listed value here, so its text is plain "Unknown", without the tag and number that an
// unlisted value gets.
constexpr Choice kDistanceRange[] = {
    {0, "Unknown"}, {1, "Macro"}, {2, "Close view"}, {3, "Distant view"}};

// One number space covers all directories, since a lookup takes only the tag and not where it was
// found. A new row goes in at its sorted place and needs a display name of its own: the name is
// the map key, so two tags sharing one would replace each other's text. A tag named as `related`
// should have a row too, as all the present ones do. 0xFFFF must stay free because it marks
// unknown tags.
constexpr std::array kTags = {
    rule(0x0000, "GPS version ID", "GPSVersionID", T::U8, exactly(4), R::Generic),
    text(0x0001, "GPS latitude ref", "GPSLatitudeRef"),
    coordinate(0x0002, "GPS latitude", "GPSLatitude", 0x0001),
    text(0x0003, "GPS longitude ref", "GPSLongitudeRef"),
    coordinate(0x0004, "GPS longitude", "GPSLongitude", 0x0003),
    rule(0x0005, "GPS altitude ref", "GPSAltitudeRef", T::U8, exactly(1), R::AltitudeRef),
    completed(fixed(0x0006, "GPS altitude", "GPSAltitude", T::URational, 1, "", " m"),
              Completion::BelowSeaLevel, 0x0005),
    rule(0x0007, "GPS timestamp", "GPSTimeStamp", T::URational, exactly(3), R::GpsTimestamp),
    text(0x0008, "GPS satellites", "GPSSatellites"),
    ascii_choice(0x0009, "GPS status", "GPSStatus", kGpsStatus),
    ascii_choice(0x000A, "GPS measure mode", "GPSMeasureMode", kMeasureMode),
    decimal(0x000B, "GPS Data Degree of Precision (DOP)", "GPSDOP", R::DecimalAnyRational),
    ascii_choice(0x000C, "GPS speed ref", "GPSSpeedRef", kSpeedRef),
    completed(fixed(0x000D, "GPS speed", "GPSSpeed", T::URational, 1, "", ""),
              Completion::Reference, 0x000C),
    ascii_choice(0x000E, "GPS track ref", "GPSTrackRef", kBearingRef),
    fixed(0x000F, "GPS track", "GPSTrack", T::URational, 2, "", "°"),
    ascii_choice(0x0010, "GPS image direction ref", "GPSImgDirectionRef", kBearingRef),
    fixed(0x0011, "GPS image direction", "GPSImgDirection", T::URational, 2, "", "°"),
    text(0x0012, "GPS map datum", "GPSMapDatum"),
    text(0x0013, "GPS destination latitude ref", "GPSDestLatitudeRef"),
    coordinate(0x0014, "GPS destination latitude", "GPSDestLatitude", 0x0013),
    text(0x0015, "GPS destination longitude ref", "GPSDestLongitudeRef"),
    coordinate(0x0016, "GPS destination longitude", "GPSDestLongitude", 0x0015),
    ascii_choice(0x0017, "GPS destination bearing ref", "GPSDestBearingRef", kBearingRef),
    fixed(0x0018, "GPS destination bearing", "GPSDestBearing", T::URational, 2, "", "°"),
    ascii_choice(0x0019, "GPS destination distance ref", "GPSDestDistanceRef", kDistanceRef),
    completed(fixed(0x001A, "GPS destination distance", "GPSDestDistance", T::URational, 3, "", ""),
              Completion::Reference, 0x0019),
    undefined(0x001B, "GPS processing method", "GPSProcessingMethod", R::EncodedText),
    undefined(0x001C, "GPS area information", "GPSAreaInformation", R::EncodedText),
    text(0x001D, "GPS date stamp", "GPSDateStamp"),
    choice(0x001E, "GPS differential", "GPSDifferential", kDifferential),
    text(0x010E, "Image Description", "ImageDescription"),
    text(0x010F, "Manufacturer", "Make"),
    text(0x0110, "Model", "Model"),
    choice(kOrientationTag, "Orientation", "Orientation", kOrientation),
    resolution(0x011A, "X Resolution", "XResolution", 0x0128),
    resolution(0x011B, "Y Resolution", "YResolution", 0x0128),
    choice(0x0128, "Resolution Unit", "ResolutionUnit", kResolutionUnit),
    text(0x0131, "Software", "Software"),
    text(0x0132, "Image date", "DateTime"),
    text(0x013C, "Host computer", "HostComputer"),
    rule(0x013E, "White Point", "WhitePoint", T::URational, exactly(2), R::RationalList),
    rule(0x013F, "Primary Chromaticities", "PrimaryChromaticities", T::URational, exactly(6),
         R::RationalList),
    rule(0x0211, "YCbCr Coefficients", "YCbCrCoefficients", T::URational, exactly(3),
         R::RationalList),
    rule(0x0214, "Reference Black/White", "ReferenceBlackWhite", T::URational, exactly(6),
         R::RationalList),
    text(0x8298, "Copyright", "Copyright"),
    rule(0x829A, "Exposure time", "ExposureTime", T::URational, exactly(1), R::ExposureTime),
    fixed(0x829D, "Aperture", "FNumber", T::URational, 1, "f/", ""),
    rule(kExifIfdTag, "This image has an Exif SubIFD", "ExifOffset", T::U32, exactly(1),
         R::Generic),
    choice(0x8822, "Exposure program", "ExposureProgram", kExposureProgram),
    text(0x8824, "Spectral sensitivity", "SpectralSensitivity"),
    rule(kGpsIfdTag, "This image has a GPS SubIFD", "GPSOffset", T::U32, exactly(1), R::Generic),
    rule(0x8827, "ISO speed ratings", "ISOSpeedRatings", T::U16, {1, 3}, R::IsoSpeed),
    undefined(0x8828, "OECF", "OECF", R::Blob),
    choice(0x8830, "Sensitivity type", "SensitivityType", kSensitivityType),
    undefined(0x9000, "Exif version", "ExifVersion", R::BytesText),
    text(0x9003, "Date of original image", "DateTimeOriginal"),
    text(0x9004, "Date of image digitalization", "DateTimeDigitized"),
    fixed(0x9201, "Shutter speed", "ShutterSpeedValue", T::IRational, 1, "", " Tv APEX"),
    fixed(0x9202, "Aperture value", "ApertureValue", T::URational, 1, "", " Av APEX"),
    rule(0x9203, "Brightness value", "BrightnessValue", T::IRational, exactly(1), R::Brightness),
    fixed(0x9204, "Exposure bias value", "ExposureBiasValue", T::IRational, 2, "", " EV APEX"),
    fixed(0x9205, "Maximum aperture value", "MaxApertureValue", T::URational, 1, "", " Av APEX"),
    fixed(0x9206, "Subject distance", "SubjectDistance", T::URational, 1, "", " m"),
    choice(0x9207, "Meteting mode", "MeteringMode", kMeteringMode),
    choice(0x9208, "Light source", "LightSource", kLightSource),
    rule(0x9209, "Flash", "Flash", T::U16, {1, 2}, R::Flash),
    decimal(0x920A, "Focal length", "FocalLength", R::Decimal, " mm"),
    rule(0x9214, "Subject area", "SubjectArea", T::U16, {2, 4}, R::SubjectArea),
    undefined(0x927C, "Maker note", "MakerNote", R::Blob),
    undefined(0x9286, "User comment", "UserComment", R::EncodedText),
    undefined(0xA000, "Flashpix version", "FlashPixVersion", R::BytesText),
    choice(0xA001, "Color space", "ColorSpace", kColorSpace),
    text(0xA004, "Related sound file", "RelatedSoundFile"),
    decimal(0xA20B, "Flash energy", "FlashEnergy", R::Decimal, " BCPS"),
    resolution(0xA20E, "Focal plane X resolution", "FocalPlaneXResolution", 0xA210),
    resolution(0xA20F, "Focal plane Y resolution", "FocalPlaneYResolution", 0xA210),
    choice(0xA210, "Focal plane resolution unit", "FocalPlaneResolutionUnit", kResolutionUnit),
    rule(0xA214, "Subject location", "SubjectLocation", T::U16, exactly(2), R::SubjectLocation),
    decimal(0xA215, "Exposure index", "ExposureIndex", R::DecimalAnyRational),
    choice(0xA217, "Sensing method", "SensingMethod", kSensingMethod),
    undefined(0xA300, "File source", "FileSource", R::FileSource, exactly(1)),
    undefined(0xA301, "Scene type", "SceneType", R::SceneType, exactly(1)),
    undefined(0xA302, "CFA Pattern", "CFAPattern", R::Generic),
    choice(0xA401, "Custom rendered", "CustomRendered", kCustomRendered),
    choice(0xA402, "Exposure mode", "ExposureMode", kExposureMode),
    choice(0xA403, "White balance mode", "WhiteBalanceMode", kWhiteBalance),
    decimal(0xA404, "Digital zoom ratio", "DigitalZoomRatio", R::DecimalAnyRational),
    unsigned_suffix(0xA405, "Equivalent focal length in 35mm", "FocalLengthIn35mmFilm", " mm"),
    choice(0xA406, "Scene capture type", "SceneCaptureType", kSceneCapture),
    choice(0xA407, "Gain control", "GainControl", kGainControl),
    choice(0xA408, "Contrast", "Contrast", kSoftHard),
    choice(0xA409, "Saturation", "Saturation", kSaturation),
    choice(0xA40A, "Sharpness", "Sharpness", kSoftHard),
    undefined(0xA40B, "Device setting description", "DeviceSettingDescription", R::Blob),
    choice(0xA40C, "Subject distance range", "SubjectDistanceRange", kDistanceRange),
    text(0xA420, "Image unique ID", "ImageUniqueID"),
    rule(0xA432, "Lens specification", "LensSpecification", T::URational, exactly(4),
         R::LensSpecification),
    text(0xA433, "Lens manufacturer", "LensMake"),
    text(0xA434, "Lens model", "LensModel"),
    decimal(0xA500, "Gamma", "Gamma", R::DecimalAnyRational),
};

// The array takes its size from the rows, so this catches a row lost or added by accident. Change
// the number together with the table.
static_assert(kTags.size() == 101);
// Stops the build when a row is out of order, which would make the binary search miss tags. Equal
// neighbours pass, and the search would then return the first of them.
static_assert(std::is_sorted(kTags.begin(), kTags.end(),
                             [](const auto& a, const auto& b) { return a.tag < b.tag; }));

}  // namespace

// The span views the static array, so it and pointers into it stay valid for the whole run.
std::span<const ExifTagInfo> exif_tag_table() { return kTags; }

const ExifTagInfo* find_exif_tag(uint16_t tag) {
  // Finds the first row whose tag is not below the one asked for, in about seven comparisons for
  // 101 rows.
  const auto it =
      std::lower_bound(kTags.begin(), kTags.end(), tag,
                       [](const ExifTagInfo& info, uint16_t t) { return info.tag < t; });
  // That row may belong to a higher tag, so the number is compared again: 0x0100 lands on 0x010E
  // and gives null. A tag above the last row, 0xA500, lands on end(), which must be ruled out
  // before it is read.
  return it != kTags.end() && it->tag == tag ? &*it : nullptr;
}

// kUnknownTag has no row, so entries marked with it get kUnknownTagName as well. Either way the
// view refers to static text and needs no copy.
std::string_view exif_tag_name(uint16_t tag) {
  const ExifTagInfo* info = find_exif_tag(tag);
  return info ? info->name : kUnknownTagName;
}

}  // namespace imgbind::exif
