// The image memory report: every live memory image with the bytes each of its pixel stores holds,
// largest first, written as a table beside a PNG copy and a JPEG thumbnail of each image.
#include <fmt/core.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "app/app_base.h"
#include "app/app_images.h"
#include "app/app_internal.h"
#include "app/image_data.h"
#include "framework/images/decoded_image.h"
#include "framework/images/image_codecs.h"
#include "framework/images/memory_image.h"
#include "framework/images/texture_image.h"
#include "framework/renderer/texture_data.h"
#include "framework/util/paths.h"
#include "framework/util/text_format.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/crt/format.h"
#include "rex/crt/time.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"
#include "rex/kernel/sync.h"
#include "rex/numeric.h"

namespace title::app {

using namespace framework;
using rex::stl::FrameCText;
using rex::stl::FrameText;

namespace {

const data::ReportTexts& kText = data::kReport;

// The bytes of an image's pixel stores. The surface is the render device's texture record of the image.
struct Counts {
  int32_t pixels = 0, indices = 0, texture = 0, surface = 0, converted = 0, alphaRuns = 0, colourRuns = 0;
  int32_t Total() const {
    return static_cast<int32_t>(static_cast<uint32_t>(pixels) + static_cast<uint32_t>(indices) +
                                static_cast<uint32_t>(texture) + static_cast<uint32_t>(surface) +
                                static_cast<uint32_t>(converted) + static_cast<uint32_t>(alphaRuns) +
                                static_cast<uint32_t>(colourRuns));
  }
};

// 32-bit signed products, wrapping as the title's arithmetic does.
int32_t Times(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t Plus(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

Counts CountsOf(GuestPtr<MemoryImage> image) {
  const int32_t area = Times(image->image.width, image->image.height);
  Counts c;
  if (image->bits) c.pixels = Times(area, 4);
  if (image->colorIndices) c.indices = Plus(area, 1024);
  const GuestPtr<TextureImage> texture_image = ImageAsTextureImage(image);
  if (texture_image && texture_image->texture) c.texture = Times(area, 4);
  if (image->textureData) c.surface = image->textureData->textureBytes;
  if (image->devicePixels) c.converted = image->colorIndices ? 1024 : Times(area, 4);
  if (image->alphaRunTable) c.alphaRuns = area;
  if (image->colorRunTable) c.colourRuns = area;
  return c;
}

// The report's text stream: a failed open leaves it failed, and every write then does nothing. Text is
// handed to the file at every line break.
class ReportStream {
 public:
  explicit ReportStream(std::string_view path) {
    rex::GuestFrame frame(rex::CallingContext());
    file_ = rex::kernel::CreateFile(FrameCText(frame, path), rex::kernel::kGenericWrite, 0, 0,
                                    rex::kernel::kCreateAlways, rex::kernel::kFileAttributeNormal, 0);
  }
  ~ReportStream() { Close(); }
  ReportStream(const ReportStream&) = delete;
  ReportStream& operator=(const ReportStream&) = delete;

  ReportStream& operator<<(std::string_view text) {
    pending_ += text;
    return *this;
  }
  void LineBreak() {
    pending_ += '\n';
    Flush();
  }
  void Close() {
    if (!good()) return;
    Flush();
    rex::kernel::CloseHandle(file_);
    file_ = kFailed;
  }

 private:
  static constexpr uint32_t kFailed = 0xFFFFFFFF;
  bool good() const { return file_ != kFailed; }
  void Flush() {
    if (good() && !pending_.empty()) {
      rex::GuestFrame frame(rex::CallingContext());
      const GuestPtr<char> buffer = rex::stl::FrameCText(frame, pending_);
      const auto done = frame.Allocate<be<uint32_t>>();
      rex::kernel::WriteFile(file_, buffer.address(), static_cast<uint32_t>(pending_.size()), done,
                             GuestPtr<rex::kernel::FileOverlapped>());
    }
    pending_.clear();
  }

  uint32_t file_ = kFailed;
  std::string pending_;
};

// The number with the title's digit-group separator.
std::string Separated(int32_t value) {
  rex::GuestFrame frame(rex::CallingContext());
  const FrameText<StlWString> text(frame, CommaSeparate(value));
  return rex::stl::ReadWStringUtf8(text.get());
}

// The name of the image's surface format (empty without a surface or for an unnamed code).
std::string_view SurfaceFormatName(GuestPtr<MemoryImage> image) {
  if (!image->textureData) return {};
  const int32_t code = image->textureData->format;
  for (const auto& entry : data::kSurfaceFormatNames) {
    if (entry.code == code) return entry.name;
  }
  return {};
}

// The local date and time of the runtime's clock, in the C library's text form.
std::string LocalTimeText() {
  rex::GuestFrame frame(rex::CallingContext());
  const auto now = frame.Allocate<be<uint32_t>>();
  rex::crt::TimeNow(now);
  const auto calendar = frame.Allocate<rex::crt::CalendarTime>();
  rex::crt::LocalTime(calendar, now);
  std::tm local{};
  local.tm_sec = calendar->second;
  local.tm_min = calendar->minute;
  local.tm_hour = calendar->hour;
  local.tm_mday = calendar->dayOfMonth;
  local.tm_mon = calendar->month;
  local.tm_year = calendar->year;
  local.tm_wday = calendar->weekday;
  local.tm_yday = calendar->dayOfYear;
  local.tm_isdst = calendar->daylightSaving;
  char text[32] = {};
  asctime_r(&local, text);
  return text;
}

void CountCell(ReportStream& out, int32_t count, std::string_view after = {}) {
  if (count != 0) {
    out << kText.countCell << Separated(count) << after;
  } else {
    out << kText.emptyCell;
  }
  out.LineBreak();
}

void FlagCell(ReportStream& out, uint8_t flag) {
  out << (flag ? kText.yes : kText.no);
  out.LineBreak();
}

void TotalCell(ReportStream& out, int32_t total) { out << kText.totalCell << Separated(total) << kText.totalCellEnd; }

// A decoded-image record over pixels it does not own (freed without its destructor).
GuestPtr<DecodedImage> PixelRecord(int32_t width, int32_t height, GuestPtr<be<uint32_t>> bits) {
  const GuestPtr<DecodedImage> record =
      DecodedImageConstruct(GuestPtr<DecodedImage>(rex::crt::OperatorNew(sizeof(DecodedImage))));
  record->width = width;
  record->height = height;
  record->bits = bits;
  return record;
}

}  // namespace

void AppBaseDumpImageMemoryReportBody(GuestPtr<AppBase> app) {
  {
    rex::GuestFrame frame(rex::CallingContext());
    const FrameText<StlString> folder(frame, data::kReportDeleteFolder);
    DeleteDirectoryTree(folder.get());
  }
  {
    rex::GuestFrame frame(rex::CallingContext());
    const GuestPtr<char> path = FrameCText(frame, data::kReportFolder);
    while (rex::kernel::CreateDirectory(path, 0)) rex::kernel::Sleep(data::kFolderRetrySleepMs);
  }
  ReportStream out(data::kReportFile);
  out << kText.header << LocalTimeText() << kText.headerEnd;
  out.LineBreak();

  const int32_t side = data::kThumbnailSide;
  const GuestPtr<be<uint32_t>> thumbnail_bits(rex::crt::OperatorNew(static_cast<uint32_t>(side * side * 4)));
  const GuestPtr<DecodedImage> thumbnail = PixelRecord(side, side, thumbnail_bits);

  // Largest first; equal totals in the order the set holds the images.
  std::vector<std::pair<int32_t, GuestPtr<MemoryImage>>> order;
  int32_t grand = 0;
  for (auto entry : app->memoryImages) {
    const GuestPtr<MemoryImage> image = *entry.key();
    const int32_t total = CountsOf(image).Total();
    order.emplace_back(total, image);
    grand = Plus(grand, total);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  out << kText.totalStart << Separated(grand) << kText.totalEnd << kText.tableHead;
  Counts totals;
  int number = 0;
  for (const auto& [total, image] : order) {
    const std::string image_name = rex::crt::FormatText(data::kReportImageName, {number});
    const std::string thumbnail_name = rex::crt::FormatText(data::kReportThumbnailName, {number});
    ++number;
    out << kText.rowStart;
    out.LineBreak();
    out << kText.linkStart << image_name << kText.linkMiddle << thumbnail_name << kText.linkWidth
        << std::to_string(side) << kText.linkHeight << std::to_string(side) << kText.linkEnd;
    out.LineBreak();
    const Counts c = CountsOf(image);
    totals.pixels = Plus(totals.pixels, c.pixels);
    totals.indices = Plus(totals.indices, c.indices);
    totals.texture = Plus(totals.texture, c.texture);
    totals.surface = Plus(totals.surface, c.surface);
    totals.converted = Plus(totals.converted, c.converted);
    totals.alphaRuns = Plus(totals.alphaRuns, c.alphaRuns);
    totals.colourRuns = Plus(totals.colourRuns, c.colourRuns);
    const int32_t width = image->image.width;
    const int32_t height = image->image.height;
    out << fmt::format(fmt::runtime(kText.sizeCell), width, height, Separated(total));
    out.LineBreak();
    CountCell(out, c.pixels);
    CountCell(out, c.indices);
    CountCell(out, c.texture);
    CountCell(out, c.surface, SurfaceFormatName(image));
    FlagCell(out, image->blitHint);
    FlagCell(out, image->transparencyFixed);
    FlagCell(out, image->hasTranslucent);
    FlagCell(out, image->hasTransparent);
    CountCell(out, c.converted);
    CountCell(out, c.alphaRuns);
    CountCell(out, c.colourRuns);
    const std::string path = rex::stl::Read(detail::PointerTo(image->image.path));
    out << kText.pathCell << (path.empty() ? kText.noPath : std::string_view(path)) << kText.rowEnd;
    out.LineBreak();

    // A copy of the image gives its pixels in plain form; the thumbnail samples them.
    const GuestPtr<MemoryImage> copy =
        MemoryImageCopyConstruct(GuestPtr<MemoryImage>(rex::crt::OperatorNew(sizeof(MemoryImage))), image);
    const GuestPtr<be<uint32_t>> bits = MemoryImageGetBits(copy);
    if (bits && width > 0 && height > 0) {
      for (int32_t y = 0; y < side; ++y) {
        const int32_t row = rex::TruncateToInt32((y + data::kThumbnailSampleOffset) * height) / side;
        for (int32_t x = 0; x < side; ++x) {
          const int32_t column = rex::TruncateToInt32((x + data::kThumbnailSampleOffset) * width) / side;
          const uint32_t pixel = bits[static_cast<uint32_t>(row * width + column)];
          thumbnail_bits[static_cast<uint32_t>(y * side + x)] = pixel;
        }
      }
    }
    {
      rex::GuestFrame frame(rex::CallingContext());
      const FrameText<StlString> thumbnail_path(frame, std::string(data::kReportThumbnailPrefix) + thumbnail_name);
      WriteJpegImage(thumbnail_path.get(), thumbnail, data::kThumbnailQuality);
      const GuestPtr<DecodedImage> full = PixelRecord(width, height, bits);
      const FrameText<StlString> image_path(frame, std::string(data::kReportImagePrefix) + image_name);
      WritePngImage(image_path.get(), full);
      rex::crt::OperatorDelete(full.address());
    }
    MemoryImageDestruct(copy);
    rex::crt::OperatorDelete(copy.address());
  }

  out << kText.totalsRow;
  out.LineBreak();
  TotalCell(out, grand);
  TotalCell(out, totals.pixels);
  TotalCell(out, totals.indices);
  TotalCell(out, totals.texture);
  TotalCell(out, totals.surface);
  for (int i = 0; i < 4; ++i) out << kText.flagTotal;
  TotalCell(out, totals.converted);
  TotalCell(out, totals.alphaRuns);
  TotalCell(out, totals.colourRuns);
  out << kText.tableEnd;
  out.LineBreak();
  out << kText.documentEnd;
  out.LineBreak();
  out.Close();
  detail::DeleteObject<DecodedImageVt>(thumbnail);
}
TITLE_ENTRY(AppBaseDumpImageMemoryReport);

}  // namespace title::app
