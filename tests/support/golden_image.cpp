#include "support/golden_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace rex::test {

namespace {

bool UpdateRequested() {
  const char* value = std::getenv("VESK_UPDATE_GOLDENS");
  return value && std::strcmp(value, "1") == 0;
}

struct FileCloser {
  void operator()(FILE* file) const {
    if (file) std::fclose(file);
  }
};

}  // namespace

RgbaImage RgbaImage::From(const rex::gfx::ImageView& view) {
  using rex::gfx::PixelFormat;
  RgbaImage image;
  if (view.empty()) return image;
  image.width = view.width;
  image.height = view.height;
  image.pixels.resize(size_t{view.width} * view.height * 4);
  for (uint32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.texels + size_t{y} * view.pitch;
    for (uint32_t x = 0; x < view.width; ++x) {
      uint8_t* out = image.pixels.data() + (size_t{y} * view.width + x) * 4;
      switch (view.format) {
        case PixelFormat::kArgb8888: {
          const uint8_t* p = row + size_t{x} * 4;
          out[0] = p[1], out[1] = p[2], out[2] = p[3], out[3] = p[0];
          break;
        }
        case PixelFormat::kHostArgb: {
          uint32_t word;
          std::memcpy(&word, row + size_t{x} * 4, 4);
          out[0] = uint8_t(word >> 16), out[1] = uint8_t(word >> 8), out[2] = uint8_t(word), out[3] = uint8_t(word >> 24);
          break;
        }
        case PixelFormat::kAlpha8: out[0] = out[1] = out[2] = 255, out[3] = row[x]; break;
        case PixelFormat::kDepth: {
          const uint8_t* p = row + size_t{x} * 4;
          out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3];
          break;
        }
      }
    }
  }
  return image;
}

std::filesystem::path GoldenDirectory() { return VESK_GOLDEN_DIR; }
std::filesystem::path GoldenOutputDirectory() { return VESK_GOLDEN_OUTPUT_DIR; }

bool ReadPng(const std::filesystem::path& path, RgbaImage& image, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = path.string() + ": " + why;
    return false;
  };
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return fail("cannot be opened");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool ok = false;  // survives a longjmp out of libpng
  RgbaImage result;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file.get());
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) == size_t{result.width} * 4) {
      result.pixels.resize(size_t{result.width} * result.height * 4);
      std::vector<png_bytep> rows(result.height);
      for (uint32_t y = 0; y < result.height; ++y) rows[y] = result.pixels.data() + size_t{y} * result.width * 4;
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
      ok = true;
    }
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  if (!ok) return fail("not a readable 8-bit PNG");
  image = std::move(result);
  return true;
}

bool WritePng(const std::filesystem::path& path, const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() < size_t{image.width} * image.height * 4) {
    return false;
  }
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y) {
      png_write_row(png, image.pixels.data() + size_t{y} * image.width * 4);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (std::fclose(file.release()) != 0) ok = false;
  if (!ok) std::filesystem::remove(path, ignored);
  return ok;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const RgbaImage& actual,
                                         GoldenTolerance tolerance) {
  const std::filesystem::path golden_path = GoldenDirectory() / (name + ".png");
  if (UpdateRequested()) {
    if (!WritePng(golden_path, actual)) {
      return ::testing::AssertionFailure() << "cannot write golden " << golden_path;
    }
    return ::testing::AssertionSuccess() << "golden written: " << golden_path;
  }
  const std::filesystem::path actual_path = GoldenOutputDirectory() / (name + ".actual.png");
  const std::filesystem::path difference_path = GoldenOutputDirectory() / (name + ".difference.png");
  RgbaImage golden;
  std::string error;
  if (!ReadPng(golden_path, golden, &error)) {
    WritePng(actual_path, actual);
    return ::testing::AssertionFailure() << "golden " << error << " (actual written to " << actual_path
                                         << "; VESK_UPDATE_GOLDENS=1 writes the golden)";
  }
  if (golden.width != actual.width || golden.height != actual.height) {
    WritePng(actual_path, actual);
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " differs from the golden's "
                                         << golden.width << "x" << golden.height << " (" << golden_path
                                         << "); actual written to " << actual_path;
  }
  RgbaImage difference = golden;
  uint64_t differing = 0;
  int largest = 0;
  uint32_t first_x = 0, first_y = 0;
  for (uint32_t y = 0; y < golden.height; ++y) {
    for (uint32_t x = 0; x < golden.width; ++x) {
      const uint8_t* g = golden.At(x, y);
      const uint8_t* a = actual.At(x, y);
      int worst = 0;
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(g[c]) - int(a[c])));
      uint8_t* d = difference.pixels.data() + (size_t{y} * golden.width + x) * 4;
      if (worst > tolerance.channel) {
        if (differing == 0) first_x = x, first_y = y;
        ++differing;
        d[0] = 255, d[1] = 0, d[2] = 0, d[3] = 255;
      } else {
        d[0] = uint8_t(g[0] / 4), d[1] = uint8_t(g[1] / 4), d[2] = uint8_t(g[2] / 4), d[3] = 255;
      }
      largest = std::max(largest, worst);
    }
  }
  const double share = double(differing) / (double(golden.width) * golden.height);
  if (share <= tolerance.differing_share) return ::testing::AssertionSuccess();
  WritePng(actual_path, actual);
  WritePng(difference_path, difference);
  const uint8_t* g = golden.At(first_x, first_y);
  const uint8_t* a = actual.At(first_x, first_y);
  return ::testing::AssertionFailure()
         << differing << " pixels (share " << share << ", allowed " << tolerance.differing_share
         << ") differ from " << golden_path << " by more than " << tolerance.channel << " (largest " << largest
         << "); first at (" << first_x << ", " << first_y << "): golden " << int(g[0]) << "," << int(g[1]) << ","
         << int(g[2]) << "," << int(g[3]) << " actual " << int(a[0]) << "," << int(a[1]) << "," << int(a[2]) << ","
         << int(a[3]) << "; actual written to " << actual_path << ", difference to " << difference_path;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const rex::gfx::ImageView& actual,
                                         GoldenTolerance tolerance) {
  return MatchesGolden(name, RgbaImage::From(actual), tolerance);
}

}  // namespace rex::test
