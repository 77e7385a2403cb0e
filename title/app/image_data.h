// Values of the application's image services that are ours to choose and have no guest address.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app_data.h"

namespace title::app::data {

// Pixel operations.
inline constexpr double kBlendScale = 256.0;  // blend factor 1 gives the weight 256 (all of the second image)
inline constexpr double kHueScale = 256.0;    // divisor of the in-sector interpolation of the HSL conversion

// Direct texture loading: suffixes appended to the path's base name (order PNG, JPEG, GIF).
inline constexpr std::string_view kPngSuffix = ".png";
inline constexpr std::string_view kJpegOtherSuffix = ".png";       // a file of the PNG loader
inline constexpr std::string_view kJpegSuffix = ".jpg";
inline constexpr std::string_view kJpegGifAlphaSuffix = "_.gif";   // alpha companion (GIF)
inline constexpr std::string_view kJpegPngAlphaSuffix = "_.png";   // alpha companion (PNG)
inline constexpr std::string_view kGifOtherSuffixes[3] = {".png", ".jpg", ".jpeg"};
inline constexpr std::string_view kGifSuffix = ".gif";
inline constexpr std::string_view kPngReadError = "Read Error";
inline constexpr uint32_t kCodecBlockSize = 4096;
// Textures wider or higher than this are refused.
inline constexpr int32_t kMaxTextureSide = 8192;

// Packed textures: registry name = base name + this extension; 16-byte footer of big-endian words.
inline constexpr std::string_view kPackedExtension = ".ptx";
inline constexpr uint32_t kPackedFooterSize = 16;
inline constexpr uint32_t kPackedBlockBytes = 16;  // bytes of one 4 x 4 block of the compressed format
inline constexpr float kPackedTextureMaxCoordinate = 1.0f;  // one piece covers the whole texture

// The image memory report: an HTML table, one image per row, every file inside one dump folder.
struct ReportTexts {
  std::string_view header, headerEnd;           // around the date
  std::string_view totalStart, totalEnd, tableHead;
  std::string_view rowStart;
  std::string_view linkStart, linkMiddle, linkWidth, linkHeight, linkEnd;  // around names and sizes
  std::string_view sizeCell;                     // width, height, total
  std::string_view countCell, emptyCell;
  std::string_view yes, no;
  std::string_view pathCell, noPath, rowEnd;
  std::string_view totalsRow, totalCell, totalCellEnd, flagTotal;
  std::string_view tableEnd, documentEnd;
};
inline constexpr ReportTexts kReport{
    "<html><head><title>Image memory</title></head><body><p>Images at ", "</p>",
    "<p>Total: ", " bytes</p>",
    "<table border=1><tr><th>Image</th><th>Size</th><th>Pixels</th><th>Colour indices</th><th>Texture</th>"
    "<th>Surface</th><th>Flag D</th><th>Flag A</th><th>Flag C</th><th>Flag B</th><th>Converted</th>"
    "<th>Byte map A</th><th>Byte map B</th><th>Path</th></tr>",
    "<tr>",
    "<td><a href=\"", "\"><img src=\"", "\" width=", " height=", "></a></td>",
    "<td>{}x{}<br>{}</td>",
    "<td align=right>", "<td>&nbsp;</td>",
    "<td>yes</td>", "<td>no</td>",
    "<td>", "(no path)", "</td></tr>",
    "<tr><td>Total</td>", "<td align=right>", "</td>", "<td>&nbsp;</td>",
    "</table>", "</body></html>"};
// The names written after the surface column's count, by the texture record's format code; other codes
// have none.
struct SurfaceFormatName {
  int32_t code;
  std::string_view name;
};
inline constexpr SurfaceFormatName kSurfaceFormatNames[] = {
    {1, " (32-bit ARGB)"}, {2, " (16-bit RGB)"}, {4, " (16-bit ARGB)"}, {8, " (compressed)"}};
inline constexpr std::string_view kReportDeleteFolder = "title:\\imagedump";
inline constexpr std::string_view kReportFolder = "title:\\imagedump";
inline constexpr std::string_view kReportFile = "title:\\imagedump\\report.html";
inline constexpr std::string_view kReportImagePrefix = "title:\\imagedump\\";
inline constexpr std::string_view kReportThumbnailPrefix = "title:\\imagedump\\";
inline constexpr std::string_view kReportImageName = "image%d.png";
inline constexpr std::string_view kReportThumbnailName = "thumb%d.jpg";
static_assert(OnWritableDevice(kReportDeleteFolder) && OnWritableDevice(kReportFolder) &&
              OnWritableDevice(kReportFile) && OnWritableDevice(kReportImagePrefix) &&
              OnWritableDevice(kReportThumbnailPrefix));
inline constexpr int32_t kThumbnailSide = 64;
inline constexpr double kThumbnailSampleOffset = 0.5;  // samples the middle of each thumbnail cell
inline constexpr int32_t kThumbnailQuality = 80;
inline constexpr uint32_t kFolderRetrySleepMs = 100;

}  // namespace title::app::data
