// Direct texture loading (PNG, JPEG with alpha companions, GIF), packed textures and the image loading
// entry point. The PNG and JPEG files are made here with the codec libraries; the decoded textures are
// compared pixel for pixel with the source samples (PNG) or with the library's own decoding (JPEG).
#include <cstddef>
#include <cstdio>
// (the JPEG library's header needs the C types above first)
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "app/app_images.h"
#include "app/app_internal.h"
#include "app_test.h"
#include "rex/containers/string.h"
#include "rex/containers/vector.h"

namespace title::app::test {
namespace {

using rex::Load;
using rex::PPCContext;
using rex::Store;

constexpr uint8_t kUntouched = 0xA5;
constexpr uint32_t kRegistry = 0x7E600;

// ---- Making files

struct PngSource {
  int w, h, type, depth;
  bool interlace = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> trns_alpha;  // palette transparency
  std::optional<png_color_16> trns_colour;
  std::function<std::vector<int>(int x, int y)> samples;
  std::function<uint32_t(int x, int y)> expected;  // alpha, red, green, blue
};

int Channels(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette
  }
}

void WriteToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> EncodePng(const PngSource& source) {
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "PNG encoding failed";
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, WriteToVector, nullptr);
  png_set_IHDR(png, info, source.w, source.h, source.depth, source.type,
               source.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!source.palette.empty()) png_set_PLTE(png, info, source.palette.data(), static_cast<int>(source.palette.size()));
  if (!source.trns_alpha.empty()) {
    png_set_tRNS(png, info, source.trns_alpha.data(), static_cast<int>(source.trns_alpha.size()), nullptr);
  }
  if (source.trns_colour) png_set_tRNS(png, info, nullptr, 0, &*source.trns_colour);
  const int channels = Channels(source.type);
  const size_t row_bytes = (static_cast<size_t>(source.w) * channels * source.depth + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(source.h, std::vector<uint8_t>(row_bytes, 0));
  for (int y = 0; y < source.h; ++y) {
    size_t bit = 0;
    for (int x = 0; x < source.w; ++x) {
      for (int value : source.samples(x, y)) {
        if (source.depth == 16) {
          rows[y][bit / 8] = static_cast<uint8_t>(value >> 8);
          rows[y][bit / 8 + 1] = static_cast<uint8_t>(value);
        } else if (source.depth == 8) {
          rows[y][bit / 8] = static_cast<uint8_t>(value);
        } else {
          rows[y][bit / 8] |= static_cast<uint8_t>(value << (8 - source.depth - bit % 8));
        }
        bit += source.depth;
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

// An image with 3 components (RGB), 1 (grey) or 4 (CMYK); samples vary across the image.
std::vector<uint8_t> EncodeJpeg(int w, int h, int components) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = components;
  info.in_color_space = components == 3 ? JCS_RGB : components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * components);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < components; ++c) row[x * components + c] = static_cast<uint8_t>(x * 13 + y * 29 + c * 71);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> file(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return file;
}

// The library's own decoding of a JPEG as opaque pixels (grey samples as equal red, green and blue).
std::vector<uint32_t> DecodeJpegReference(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> row(info.output_width * info.output_components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (unsigned x = 0; x < info.output_width; ++x) {
      if (info.output_components == 1) {
        pixels.push_back(Argb(255, row[x], row[x], row[x]));
      } else {
        pixels.push_back(Argb(255, row[3 * x], row[3 * x + 1], row[3 * x + 2]));
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

// ---- The fixture: files behind the file layer, texture memory behind the graphics runtime

class TextureTest : public AppTest {
 protected:
  struct Texture {
    uint32_t bits;
    int32_t pitch;
    uint32_t size;
    int32_t width, height, bpp;
  };

  void SetUp() override {
    AppTest::SetUp();
    app_->display = GuestPtr<PlatformDisplay>(NewFakeObject(sizeof(PlatformDisplay)));
    app_->display->renderDevice = GuestPtr<RenderDevice>(0xDE0);

    Double(FileLayerOpen, [this](PPCContext& ctx) -> uint64_t {
      const std::string name(rex::GuestToHost<char>(static_cast<uint32_t>(ctx.r[3])));
      EXPECT_STREQ(rex::GuestToHost<char>(static_cast<uint32_t>(ctx.r[4])), "rb");
      opened_.push_back(name);
      if (!files_.count(name)) return 0;
      const uint32_t handle = next_handle_++;
      open_[handle] = {name, 0};
      return handle;
    });
    Double(FileLayerRead, [this](PPCContext& ctx) -> uint64_t {
      auto& [name, position] = open_.at(static_cast<uint32_t>(ctx.r[6]));
      const std::vector<uint8_t>& data = files_.at(name);
      const size_t element = ctx.r[4], count = ctx.r[5];
      const size_t whole = std::min(count, (data.size() - position) / element);
      if (whole != 0) {
        std::memcpy(rex::GuestToHost(static_cast<uint32_t>(ctx.r[3])), data.data() + position, whole * element);
      }
      position += whole * element;
      return whole;
    });
    Double(FileLayerClose, [this](PPCContext& ctx) -> uint64_t {
      EXPECT_EQ(open_.erase(static_cast<uint32_t>(ctx.r[3])), 1u);
      return 0;
    });
    Double(TextureImageConstruct, [this](PPCContext& ctx) -> uint64_t {
      const uint32_t image = static_cast<uint32_t>(ctx.r[3]);
      std::memset(rex::GuestToHost(image), 0, sizeof(TextureImage));
      Store<uint32_t>(image, fake_vtable_);
      rex::stl::Construct(PathOf(image));
      Memory(image)->bits = GuestPtr<be<uint32_t>>(0xBAD0);  // must be cleared by whoever says "no pixels"
      return image;
    });
    Double(TextureDataConstruct, [](PPCContext& ctx) -> uint64_t {
      const GuestPtr<TextureData> record(static_cast<uint32_t>(ctx.r[3]));
      std::memset(record.get(), 0, sizeof(TextureData));
      record->pieces.Construct();
      return record.address();
    });
    Double(TextureDataCreateTextures, [this](PPCContext& ctx) -> uint64_t {
      const GuestPtr<TextureData> record(static_cast<uint32_t>(ctx.r[3]));
      const uint32_t image = static_cast<uint32_t>(ctx.r[4]);
      Texture t{};
      t.width = Memory(image)->image.width.get();
      t.height = Memory(image)->image.height.get();
      t.bpp = Memory(image)->imageFlags & kImageFlagAlpha8Texture ? 1 : 4;
      t.pitch = pitch_override_ ? pitch_override_ : ((t.width * t.bpp + 31) & ~31) + 32;
      t.size = static_cast<uint32_t>(t.pitch * t.height) + 64;
      t.bits = rex::crt::OperatorNew(t.size);
      std::memset(rex::GuestToHost(t.bits), kUntouched, t.size);
      const uint32_t texture = rex::crt::OperatorNew(rex::gfx::kTextureHeaderSize);
      textures_[texture] = t;
      TexturePiece piece{};
      piece.texture = GuestPtr<rex::gfx::Texture>(texture);
      piece.width = t.width;
      piece.height = t.height;
      record->pieces.PushBack(piece);
      return 0;
    });
    Double(GfxTextureHeaderInit, [this](PPCContext& ctx) -> uint64_t {
      const Texture& t = textures_.at(static_cast<uint32_t>(ctx.r[3]));
      EXPECT_EQ(ctx.r[4], 0u);
      GuestPtr<LockedLevel> out(static_cast<uint32_t>(ctx.r[5]));
      out->pitch = t.pitch;
      out->bits = GuestPtr<uint8_t>(t.bits);
      ++locks_;
      return 0;
    });
    Double(GfxTextureHeaderSetAddress, [this](PPCContext&) -> uint64_t {
      ++unlocks_;
      return 0;
    });
    Double(LoadGifFile);
    Double(PngReadAlpha);
    Double(GifReadSize);
    Double(DecodeImageFile);
    Double(FileRegistryFindFile, [this](PPCContext& ctx) -> uint64_t {
      EXPECT_EQ(static_cast<uint32_t>(ctx.r[3]), kRegistry);
      const std::string name(rex::GuestToHost<char>(static_cast<uint32_t>(ctx.r[4])));
      auto it = registered_.find(name);
      GuestPtr<be<uint32_t>> data(static_cast<uint32_t>(ctx.r[5])), size(static_cast<uint32_t>(ctx.r[6]));
      *data = it == registered_.end() ? 0 : it->second.first;
      *size = it == registered_.end() ? 0 : it->second.second;
      return it != registered_.end();
    });
    Double(GfxBlockOnResource);
    Double(GfxRelocateResourceHeader);
    Double(GfxRelocateResourceHeaderB);
    Double(RenderDeviceSetupImageTexture);
    Double(MemoryImageGetBits);
    *GlobalFileRegistryPointer() = GuestPtr<FileRegistry>(kRegistry);
    ClearCalls();
  }

  void TearDown() override {
    EXPECT_TRUE(open_.empty()) << "files left open";
    EXPECT_EQ(locks_, unlocks_) << "textures left locked";
    AppTest::TearDown();
  }

  GuestPtr<StlString> Path(std::string_view text) {
    GuestPtr<StlString> path(rex::crt::OperatorNew(sizeof(StlString)));
    rex::stl::Construct(path);
    rex::stl::Assign(path, text);
    return path;
  }
  // The texture behind an image's first piece.
  const Texture& TextureOf(uint32_t image) {
    const GuestPtr<TextureData> record = Memory(image)->textureData;
    return textures_.at(record->pieces.at(0)->texture.address());
  }
  static GuestPtr<StlString> PathOf(uint32_t image) { return detail::PointerTo(Memory(image)->image.path); }
  std::vector<uint32_t> TexturePixels(uint32_t image) {
    const Texture& t = TextureOf(image);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < t.height; ++y) {
      for (int32_t x = 0; x < t.width; ++x) {
        out.push_back(Load<uint32_t>(t.bits + static_cast<uint32_t>(y * t.pitch + 4 * x)));
      }
    }
    return out;
  }
  // Every byte past each row's pixels (up to the pitch) and past the last row is as it was.
  bool RowsKeptInside(const Texture& t) {
    const uint8_t* bytes = rex::GuestToHost<uint8_t>(t.bits);
    for (int32_t y = 0; y < t.height; ++y) {
      for (int32_t i = t.width * t.bpp; i < t.pitch; ++i) {
        if (bytes[y * t.pitch + i] != kUntouched) return false;
      }
    }
    for (uint32_t i = static_cast<uint32_t>(t.pitch * t.height); i < t.size; ++i) {
      if (bytes[i] != kUntouched) return false;
    }
    return true;
  }
  // A registered packed texture: texture bytes then the 16-byte footer.
  void RegisterPacked(const std::string& name, uint32_t texture_bytes, int32_t w, int32_t h, uint32_t pitch) {
    const uint32_t size = texture_bytes + 16;
    const uint32_t data = rex::crt::OperatorNew(size);
    std::memset(rex::GuestToHost(data), 0x11, texture_bytes);
    Store<int32_t>(data + texture_bytes, w);
    Store<int32_t>(data + texture_bytes + 4, h);
    Store<uint32_t>(data + texture_bytes + 8, pitch);
    Store<uint32_t>(data + texture_bytes + 12, 0xFFFFFFFF);
    registered_[name] = {data, size};
  }

  std::map<std::string, std::vector<uint8_t>> files_;
  std::map<uint32_t, std::pair<std::string, size_t>> open_;
  std::vector<std::string> opened_;
  uint32_t next_handle_ = 0x100;
  std::map<uint32_t, Texture> textures_;
  std::map<std::string, std::pair<uint32_t, uint32_t>> registered_;
  int32_t pitch_override_ = 0;
  int locks_ = 0, unlocks_ = 0;
};

TEST_F(TextureTest, BaseNamesCutTheExtensionOnlyAfterTheLastSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"images/pic.png", "images/pic"},   {"images\\pic.jpg", "images\\pic"}, {"pic", "pic"},
      {"dir.v2/pic", "dir.v2/pic"},       {"dir.v2\\pic", "dir.v2\\pic"},     {"a.b.c", "a.b"},
      {"dir.v2/pic.gif", "dir.v2/pic"},   {"x/.hidden", "x/"},                {"", ""},
  };
  for (auto [path, base] : cases) EXPECT_EQ(detail::BaseName(path), base) << path;
}

// ---- PNG

TEST_F(TextureTest, PngOfEveryColourTypeDecodesIntoTextureMemory) {
  auto grey = [](int x, int y) { return (x * 37 + y * 11) & 0xFF; };
  auto red = [](int x, int y) { return (x * 40 + y) & 0xFF; };
  auto green = [](int, int y) { return (y * 60 + 3) & 0xFF; };
  auto blue = [](int x, int y) { return (x * y * 10) & 0xFF; };
  auto alpha = [](int x, int y) { return (255 - x * 23 - y * 7) & 0xFF; };
  const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {10, 20, 30}, {200, 150, 100}};
  auto index = [](int x, int y) { return (x + 2 * y) % 4; };
  const int kW = 9, kH = 7;  // odd sizes: every interlace pass has work
  const std::vector<std::pair<std::string, PngSource>> cases = {
      {"grey 8", {kW, kH, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, {},
                  [&](int x, int y) { return std::vector<int>{grey(x, y)}; },
                  [&](int x, int y) { return Argb(255, grey(x, y), grey(x, y), grey(x, y)); }}},
      {"grey 1", {kW, kH, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {},
                  [](int x, int y) { return std::vector<int>{(x + y) & 1}; },
                  [](int x, int y) { int v = (x + y) & 1 ? 255 : 0; return Argb(255, v, v, v); }}},
      {"grey 4 with colour key", {kW, kH, PNG_COLOR_TYPE_GRAY, 4, false, {}, {}, png_color_16{0, 0, 0, 0, 5},
                  [](int x, int y) { return std::vector<int>{(x + y) % 16}; },
                  [](int x, int y) { int v = (x + y) % 16 * 17; return Argb((x + y) % 16 == 5 ? 0 : 255, v, v, v); }}},
      {"grey alpha 8", {kW, kH, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, {},
                  [&](int x, int y) { return std::vector<int>{grey(x, y), alpha(x, y)}; },
                  [&](int x, int y) { return Argb(alpha(x, y), grey(x, y), grey(x, y), grey(x, y)); }}},
      {"rgb 8", {kW, kH, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {},
                  [&](int x, int y) { return std::vector<int>{red(x, y), green(x, y), blue(x, y)}; },
                  [&](int x, int y) { return Argb(255, red(x, y), green(x, y), blue(x, y)); }}},
      {"rgb 8 with colour key", {kW, kH, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, png_color_16{0, 41, 63, 10, 0},
                  [&](int x, int y) { return std::vector<int>{red(x, y), green(x, y), blue(x, y)}; },
                  [&](int x, int y) {
                    const bool key = red(x, y) == 41 && green(x, y) == 63 && blue(x, y) == 10;
                    return Argb(key ? 0 : 255, red(x, y), green(x, y), blue(x, y));
                  }}},
      {"rgba 8", {kW, kH, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {},
                  [&](int x, int y) { return std::vector<int>{red(x, y), green(x, y), blue(x, y), alpha(x, y)}; },
                  [&](int x, int y) { return Argb(alpha(x, y), red(x, y), green(x, y), blue(x, y)); }}},
      {"palette 8", {kW, kH, PNG_COLOR_TYPE_PALETTE, 8, false, palette, {}, {},
                  [&](int x, int y) { return std::vector<int>{index(x, y)}; },
                  [&](int x, int y) { const png_color c = palette[index(x, y)]; return Argb(255, c.red, c.green, c.blue); }}},
      {"palette 2 with transparency", {kW, kH, PNG_COLOR_TYPE_PALETTE, 2, false, palette, {0x00, 0x40}, {},
                  [&](int x, int y) { return std::vector<int>{index(x, y)}; },
                  [&](int x, int y) {
                    const int i = index(x, y);
                    const png_color c = palette[i];
                    return Argb(i == 0 ? 0 : i == 1 ? 0x40 : 255, c.red, c.green, c.blue);
                  }}},
      {"rgba 16", {kW, kH, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {}, {}, {},
                  [&](int x, int y) {
                    return std::vector<int>{red(x, y) << 8 | 0xFF, green(x, y) << 8, blue(x, y) << 8 | 0x80,
                                            alpha(x, y) << 8 | 0x7F};
                  },
                  [&](int x, int y) { return Argb(alpha(x, y), red(x, y), green(x, y), blue(x, y)); }}},
      {"grey 16 interlaced", {kW, kH, PNG_COLOR_TYPE_GRAY, 16, true, {}, {}, {},
                  [&](int x, int y) { return std::vector<int>{grey(x, y) << 8 | 0x33}; },
                  [&](int x, int y) { return Argb(255, grey(x, y), grey(x, y), grey(x, y)); }}},
      {"rgb 8 interlaced", {kW, kH, PNG_COLOR_TYPE_RGB, 8, true, {}, {}, {},
                  [&](int x, int y) { return std::vector<int>{red(x, y), green(x, y), blue(x, y)}; },
                  [&](int x, int y) { return Argb(255, red(x, y), green(x, y), blue(x, y)); }}},
      {"palette 4 interlaced", {kW, kH, PNG_COLOR_TYPE_PALETTE, 4, true, palette, {0x80}, {},
                  [&](int x, int y) { return std::vector<int>{index(x, y)}; },
                  [&](int x, int y) {
                    const int i = index(x, y);
                    const png_color c = palette[i];
                    return Argb(i == 0 ? 0x80 : 255, c.red, c.green, c.blue);
                  }}},
  };
  for (const auto& [what, source] : cases) {
    SCOPED_TRACE(what);
    files_["art/pic.png"] = EncodePng(source);
    const uint32_t image = AppBaseLoadPngTexture(app_, Path("art/pic.jpg"), 0).address();
    ASSERT_NE(image, 0u);
    EXPECT_EQ(rex::stl::Read(PathOf(image)), "art/pic.jpg");
    EXPECT_EQ(Memory(image)->image.width.get(), kW);
    EXPECT_EQ(Memory(image)->image.height.get(), kH);
    EXPECT_EQ(Memory(image)->bits.address(), 0u);
    EXPECT_EQ(Memory(image)->hasTranslucent, 1);
    std::vector<uint32_t> expected;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) expected.push_back(source.expected(x, y));
    }
    EXPECT_EQ(TexturePixels(image), expected);
    EXPECT_TRUE(RowsKeptInside(TextureOf(image)));
  }
  EXPECT_EQ(locks_, static_cast<int>(cases.size()));
}

TEST_F(TextureTest, BrokenOrUnfittingPngsAreRefusedAndLeaveNothingBehind) {
  PngSource source{16, 16, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {},
               [](int x, int y) { return std::vector<int>{x * 16, y * 16, (x * y) & 0xFF}; }, {}};
  const std::vector<uint8_t> good = EncodePng(source);

  // No file: nothing opened stays open, nothing made.
  EXPECT_FALSE(AppBaseLoadPngTexture(app_, Path("none.png"), 0));

  // Not a PNG at all.
  files_["junk.png"] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', 0, 0, 0};
  EXPECT_FALSE(AppBaseLoadPngTexture(app_, Path("junk.png"), 0));
  EXPECT_EQ(CallCount("TextureImageConstruct"), 0);

  // Cut short inside the pixel data: the texture was made and is given back.
  files_["short.png"] = std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() - 30));
  EXPECT_FALSE(AppBaseLoadPngTexture(app_, Path("short.png"), 0));
  EXPECT_EQ(CallCount("TextureImageConstruct"), 1);
  EXPECT_EQ(deleted_.size(), 1u);

  // Texture rows narrower than the image's: refused before a byte is written.
  files_["narrow.png"] = good;
  pitch_override_ = 16 * 4 - 4;
  EXPECT_FALSE(AppBaseLoadPngTexture(app_, Path("narrow.png"), 0));
  EXPECT_EQ(deleted_.size(), 2u);
  for (const auto& [texture, t] : textures_) {
    const uint8_t* bytes = rex::GuestToHost<uint8_t>(t.bits);
    if (t.pitch == pitch_override_) {
      EXPECT_TRUE(std::all_of(bytes, bytes + t.size, [](uint8_t b) { return b == kUntouched; }));
    }
  }
}

// ---- JPEG

TEST_F(TextureTest, JpegColourAndGreyDecodeOpaqueAndOtherColourSpacesAreRefused) {
  struct Case {
    const char* what;
    int components;
    bool loads;
  };
  const Case cases[] = {{"colour", 3, true}, {"grey", 1, true}, {"cmyk", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.clear();
    files_["photo.jpg"] = EncodeJpeg(13, 11, c.components);
    const uint32_t image = AppBaseLoadJpegTexture(app_, Path("photo"), 0).address();
    if (!c.loads) {
      EXPECT_EQ(image, 0u);
      continue;
    }
    ASSERT_NE(image, 0u);
    EXPECT_EQ(Memory(image)->image.width.get(), 13);
    EXPECT_EQ(Memory(image)->hasTranslucent, 1);
    EXPECT_EQ(TexturePixels(image), DecodeJpegReference(files_["photo.jpg"]));
    EXPECT_TRUE(RowsKeptInside(TextureOf(image)));
  }
  EXPECT_EQ(CallCount("LoadGifFile") + CallCount("PngReadAlpha"), 0);
}

TEST_F(TextureTest, JpegAlphaComesFromTheGifCompanionFirst) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(8, 8, 3);
  struct Case {
    const char* what;
    bool gif, png;
    const char* reader;
  };
  const Case cases[] = {{"both", true, true, "LoadGifFile"}, {"png only", false, true, "PngReadAlpha"},
                        {"none", false, false, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.clear();
    files_["a/b.jpg"] = jpeg;
    if (c.gif) files_["a/b_.gif"] = {1};
    if (c.png) files_["a/b_.png"] = {2};
    ClearCalls();
    uint32_t alpha_args[5] = {};
    auto reader = [&](PPCContext& ctx) -> uint64_t {
      for (int i = 0; i < 5; ++i) alpha_args[i] = static_cast<uint32_t>(ctx.r[4 + i]);
      // the companion's alpha into every fourth byte
      const uint32_t bits = alpha_args[2];
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) Store<uint8_t>(bits + static_cast<uint32_t>(y) * alpha_args[3] + 4 * x, 0x30);
      }
      return 1;
    };
    Double(LoadGifFile, reader);
    Double(PngReadAlpha, reader);
    const uint32_t image = AppBaseLoadJpegTexture(app_, Path("a/b.png"), 0).address();
    ASSERT_NE(image, 0u);
    EXPECT_EQ(CallCount("LoadGifFile"), c.reader && std::string(c.reader) == "LoadGifFile" ? 1 : 0);
    EXPECT_EQ(CallCount("PngReadAlpha"), c.reader && std::string(c.reader) == "PngReadAlpha" ? 1 : 0);
    const Texture& t = TextureOf(image);
    std::vector<uint32_t> expected = DecodeJpegReference(jpeg);
    if (c.reader) {
      EXPECT_EQ(alpha_args[0], 8u);
      EXPECT_EQ(alpha_args[1], 8u);
      EXPECT_EQ(alpha_args[2], t.bits);
      EXPECT_EQ(static_cast<int32_t>(alpha_args[3]), t.pitch);
      if (std::string(c.reader) == "LoadGifFile") {
        EXPECT_EQ(alpha_args[4], 0u);  // alpha mode
      }
      for (uint32_t& p : expected) p = (p & 0x00FFFFFF) | 0x30000000;
    }
    EXPECT_EQ(TexturePixels(image), expected);
  }
}

TEST_F(TextureTest, JpegLoaderLeavesFilesOfThePngLoaderAlone) {
  files_["pic.png"] = {1};
  files_["pic.jpg"] = EncodeJpeg(4, 4, 3);
  EXPECT_FALSE(AppBaseLoadJpegTexture(app_, Path("pic.tga"), 0));
  EXPECT_EQ(opened_, std::vector<std::string>{"pic.png"});
}

TEST_F(TextureTest, JpegEndingEarlyIsCompletedAndAnEmptyOneRefused) {
  std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, 3);
  jpeg.resize(jpeg.size() - 40);  // the end of the scan and the end marker are missing
  files_["cut.jpg"] = jpeg;
  const uint32_t image = AppBaseLoadJpegTexture(app_, Path("cut.jpg"), 0).address();
  ASSERT_NE(image, 0u);
  EXPECT_TRUE(RowsKeptInside(TextureOf(image)));
  EXPECT_TRUE(Logged("Premature end of JPEG file"));

  files_["empty.jpg"] = {};
  files_["empty_.gif"] = {1};
  EXPECT_FALSE(AppBaseLoadJpegTexture(app_, Path("empty.jpg"), 0));
  EXPECT_EQ(CallCount("TextureImageConstruct"), 1);
}

TEST_F(TextureTest, DamagedJpegsReachTheRecoveryPointAndLeaveNothingBehind) {
  const std::vector<uint8_t> good = EncodeJpeg(16, 16, 3);
  // The frame header's sample precision: 8 in every file this decoder takes.
  size_t frame = 0;
  for (size_t i = 0; i + 1 < good.size(); ++i) {
    if (good[i] == 0xFF && good[i + 1] == 0xC0) {
      frame = i;
      break;
    }
  }
  ASSERT_NE(frame, 0u);
  std::vector<uint8_t> precision = good;
  precision[frame + 4] = 5;
  std::vector<uint8_t> no_start = good;
  no_start[1] = 0x00;  // not a start-of-image marker
  std::vector<uint8_t> bad_table = good;
  // A Huffman table that claims more codes than it holds.
  for (size_t i = 0; i + 1 < bad_table.size(); ++i) {
    if (bad_table[i] == 0xFF && bad_table[i + 1] == 0xC4) {
      for (size_t k = 0; k < 16; ++k) bad_table[i + 5 + k] = 0xFF;
      break;
    }
  }
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"precision", precision}, {"no start", no_start}, {"huffman table", bad_table}};
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    files_.clear();
    files_["bad.jpg"] = bytes;
    EXPECT_FALSE(AppBaseLoadJpegTexture(app_, Path("bad.jpg"), 0));
    EXPECT_EQ(CallCount("TextureImageConstruct"), 0);
  }
  EXPECT_TRUE(Logged("JPEG: "));
}

// ---- GIF

TEST_F(TextureTest, GifDecodesIndexBytesIntoAnIndexedTexture) {
  files_["sprite.gif"] = {'G', 'I', 'F'};
  Double(GifReadSize, [](PPCContext& ctx) -> uint64_t {
    Store<int32_t>(static_cast<uint32_t>(ctx.r[4]), 5);
    Store<int32_t>(static_cast<uint32_t>(ctx.r[5]), 3);
    return 1;
  });
  uint32_t args[6] = {};
  Double(LoadGifFile, [&](PPCContext& ctx) -> uint64_t {
    for (int i = 0; i < 6; ++i) args[i] = static_cast<uint32_t>(ctx.r[3 + i]);
    return 1;
  });
  const uint32_t image = AppBaseLoadGifTexture(app_, Path("sprite"), 0).address();
  ASSERT_NE(image, 0u);
  const Texture& t = TextureOf(image);
  EXPECT_EQ(t.bpp, 1);
  EXPECT_EQ(Memory(image)->imageFlags.get(), kImageFlagAlpha8Texture);
  EXPECT_EQ(Memory(image)->hasTranslucent, 0);
  EXPECT_EQ(args[1], 5u);
  EXPECT_EQ(args[2], 3u);
  EXPECT_EQ(args[3], t.bits);
  EXPECT_EQ(static_cast<int32_t>(args[4]), t.pitch);
  EXPECT_EQ(args[5], 1u);  // index mode
  EXPECT_EQ(opened_, (std::vector<std::string>{"sprite.png", "sprite.jpg", "sprite.jpeg", "sprite.gif"}));

  // A file of another loader, or no GIF signature: nothing.
  files_["sprite.jpg"] = {1};
  EXPECT_FALSE(AppBaseLoadGifTexture(app_, Path("sprite"), 0));
  files_.erase("sprite.jpg");
  Double(GifReadSize, [](PPCContext&) -> uint64_t { return 0; });
  EXPECT_FALSE(AppBaseLoadGifTexture(app_, Path("sprite"), 0));
  EXPECT_EQ(CallCount("TextureImageConstruct"), 1);
}

// ---- Packed textures and the entry point

TEST_F(TextureTest, PackedTextureIsUsedInPlaceThroughTheEntryPoint) {
  RegisterPacked("ui/dir.v1/button.ptx", 8 * 128, 32, 32, 128);
  files_["ui/dir.v1/button.png"] = {1};  // the packed texture is tried first
  std::vector<uint32_t> header_args;
  Double(GfxRelocateResourceHeaderB, [&](PPCContext& ctx) -> uint64_t {
    for (int i = 0; i < 8; ++i) header_args.push_back(static_cast<uint32_t>(ctx.r[3 + i]));
    for (int i = 8; i < 12; ++i) header_args.push_back(Load<uint32_t>(rex::abi::HomeAddress(ctx, i) + 4));
    return 0;
  });
  uint32_t based_at = 0;
  Double(GfxRelocateResourceHeader, [&](PPCContext& ctx) -> uint64_t {
    based_at = static_cast<uint32_t>(ctx.r[4]);
    return 0;
  });
  const uint32_t image = AppBaseGetImage(app_, Path("ui/dir.v1/button.dds"), 0).address();
  ASSERT_NE(image, 0u);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(rex::stl::Read(PathOf(image)), "ui/dir.v1/button.dds");
  EXPECT_EQ(Memory(image)->image.width.get(), 32);
  EXPECT_EQ(Memory(image)->image.height.get(), 32);
  EXPECT_EQ(Memory(image)->bits.address(), 0u);
  EXPECT_EQ(GuestPtr<TextureImage>(image)->noMemoryAccess, 1);
  const GuestPtr<TextureData> record = Memory(image)->textureData;
  ASSERT_TRUE(record);
  for (int32_t value :
       {record->builtWidth.get(), record->builtHeight.get(), record->pieceWidth.get(), record->pieceHeight.get()}) {
    EXPECT_EQ(value, 32);
  }
  EXPECT_EQ(record->columns.get(), 1);
  EXPECT_EQ(record->rows.get(), 1);
  ASSERT_EQ(record->pieces.size(), 1u);
  const GuestPtr<TexturePiece> piece = record->pieces.at(0);
  EXPECT_EQ(piece->width, 32);
  EXPECT_EQ(piece->height, 32);
  EXPECT_EQ(piece->ownsHeader, 1);
  const uint32_t header = piece->texture.address();
  EXPECT_EQ(header_args, (std::vector<uint32_t>{32, 32, 1, 4, kTextureFormatDxt5, 0, 0, 0xFFFFFFFF, 128, header, 0, 0}));
  EXPECT_EQ(based_at, registered_["ui/dir.v1/button.ptx"].first);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"FileRegistryFindFile", "TextureImageConstruct", "TextureDataConstruct",
                                               "GfxBlockOnResource", "GfxRelocateResourceHeaderB",
                                               "GfxRelocateResourceHeader"}));
}

TEST_F(TextureTest, PackedFooterMustFitTheRegisteredBytes) {
  struct Case {
    const char* what;
    uint32_t texture_bytes;
    int32_t w, h;
    uint32_t pitch;
    bool loads;
  };
  const Case cases[] = {
      {"exact fit", 8 * 128, 32, 32, 128, true},
      {"odd size rounds up to whole blocks", 2 * 32, 5, 5, 32, true},
      {"too few bytes for the rows", 7 * 128, 32, 32, 128, false},
      {"pitch below one row of blocks", 8 * 128, 32, 32, 64 + 15, false},
      {"zero width", 8 * 128, 0, 32, 128, false},
      {"negative height", 8 * 128, 32, -4, 128, false},
      {"huge size", 8 * 128, 0x10000, 32, 0x40000, false},
      {"rows overflowing 32 bits", 8 * 128, 8192, 8192, 0x80000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    registered_.clear();
    RegisterPacked("t.ptx", c.texture_bytes, c.w, c.h, c.pitch);
    EXPECT_EQ(static_cast<bool>(AppBaseLoadPackedTexture(app_, Path("t.png"), 0)), c.loads);
  }
  // Too short for a footer at all.
  registered_["t.ptx"] = {rex::crt::OperatorNew(16), 15};
  EXPECT_FALSE(AppBaseLoadPackedTexture(app_, Path("t"), 0));
  // No registry.
  *GlobalFileRegistryPointer() = nullptr;
  EXPECT_FALSE(AppBaseLoadPackedTexture(app_, Path("t"), 0));
}

TEST_F(TextureTest, EntryPointTriesTheLoadersInOrder) {
  files_["pic.jpg"] = EncodeJpeg(4, 4, 3);
  const uint32_t image = AppBaseGetImage(app_, Path("pic.bmp"), 0).address();
  ASSERT_NE(image, 0u);
  EXPECT_EQ(opened_, (std::vector<std::string>{"pic.png", "pic.png", "pic.jpg", "pic_.gif", "pic_.png"}));
  EXPECT_EQ(CallCount("DecodeImageFile"), 0);
}

TEST_F(TextureTest, EntryPointFallsBackToTheDecodersAndKeepsPixelsOnlyWhenAsked) {
  EXPECT_FALSE(AppBaseGetImage(app_, Path("missing.bmp"), 0));
  EXPECT_EQ(CallCount("DecodeImageFile"), 1);

  const uint32_t decoded = NewFakeObject(16);
  const uint32_t decoded_bits = rex::crt::OperatorNew(4 * 6);
  GuestPtr<DecodedImage>(decoded)->width = 3;
  GuestPtr<DecodedImage>(decoded)->height = 2;
  GuestPtr<DecodedImage>(decoded)->bits = GuestPtr<be<uint32_t>>(decoded_bits);
  Double(DecodeImageFile, [&](PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[3]))), "pic.bmp");
    EXPECT_EQ(ctx.r[4], 1u);
    return decoded;
  });
  std::vector<uint32_t> setup;
  Double(RenderDeviceSetupImageTexture, [&](PPCContext& ctx) -> uint64_t {
    for (int i = 0; i < 5; ++i) setup.push_back(static_cast<uint32_t>(ctx.r[3 + i]));
    return 0;
  });
  const uint32_t own_bits = 0x4B17;
  Double(MemoryImageGetBits, [&](PPCContext&) -> uint64_t { return own_bits; });
  std::vector<uint32_t> set_pixels;
  slot_hook_ = [&](uint32_t, uint32_t slot, PPCContext& ctx) {
    if (slot != MemoryImageVt::kSetPixels) return false;
    for (int i = 0; i < 4; ++i) set_pixels.push_back(static_cast<uint32_t>(ctx.r[4 + i]));
    return true;
  };

  for (uint32_t keep : {0u, 1u}) {
    SCOPED_TRACE(keep);
    setup.clear();
    set_pixels.clear();
    deleted_.clear();
    const uint32_t image = AppBaseGetImage(app_, Path("pic.bmp"), keep).address();
    ASSERT_NE(image, 0u);
    EXPECT_EQ(rex::stl::Read(PathOf(image)), "pic.bmp");
    EXPECT_EQ(deleted_, std::vector<uint32_t>{decoded});
    if (keep) {
      EXPECT_EQ(set_pixels, (std::vector<uint32_t>{decoded_bits, 3, 2, 1}));
      EXPECT_EQ(setup, (std::vector<uint32_t>{0xDE0, image, own_bits, 3, 2}));
      EXPECT_EQ(Memory(image)->bits.address(), 0xBAD0u);  // left as the set-up made it
    } else {
      EXPECT_TRUE(set_pixels.empty());
      EXPECT_EQ(setup, (std::vector<uint32_t>{0xDE0, image, decoded_bits, 3, 2}));
      EXPECT_EQ(Memory(image)->bits.address(), 0u);
    }
  }
}

}  // namespace
}  // namespace title::app::test
