// The graphics runtime's drawing back ends. The runtime's entries keep the device record and the
// resources in guest memory; every operation that produces pixels (clear, draw, resolve) is handed to
// the device's back end as a host-side snapshot of the state it needs, so a back end never reads the
// device record itself. Back ends: software RGBA (headless runs, screenshots, tests), recording (tests:
// every call with its arguments, optionally forwarded to another back end), and later an OpenGL one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace rex::gfx {

// How the texels of an image lie in memory.
enum class PixelFormat : uint8_t {
  kArgb8888,  // 32-bit texels, each a big-endian word A<<24 | R<<16 | G<<8 | B (bytes A, R, G, B)
  kAlpha8,    // one byte per texel: alpha; colour reads as white
  kDepth,     // 32-bit depth/stencil words; only clears touch them
  kHostArgb,  // 32-bit texels in host byte order, A<<24 | R<<16 | G<<8 | B (decoded block formats)
};

// A rectangle of texels the back end reads or writes. The memory belongs to the runtime (guest physical
// memory or a host cache) and stays valid for the duration of the call.
struct ImageView {
  uint8_t* texels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pitch = 0;  // bytes from one row to the next
  PixelFormat format = PixelFormat::kArgb8888;

  bool empty() const { return texels == nullptr || width == 0 || height == 0; }
};

// Blend factors and operations, by the codes the title passes.
enum class BlendFactor : uint8_t { kZero = 0, kOne = 1, kSourceAlpha = 6, kOneMinusSourceAlpha = 7 };
enum class BlendOperation : uint8_t { kAdd = 0 };

struct BlendState {
  bool enabled = false;
  uint8_t colour_source = 1;       // factor code (BlendFactor values; others are logged once and read as one)
  uint8_t colour_destination = 0;  // factor code
  uint8_t colour_operation = 0;    // 0 add
  bool separate_alpha = false;     // when false the alpha channel blends with the colour factors
  uint8_t alpha_source = 1;
  uint8_t alpha_destination = 0;
};

enum class Filter : uint8_t { kPoint = 0, kLinear = 1 };
enum class AddressMode : uint8_t { kWrap = 0, kMirror = 1, kClamp = 2 };

struct SamplerState {
  ImageView texture;  // empty: nothing bound (reads give opaque white for untextured roles)
  Filter min_filter = Filter::kLinear;
  Filter mag_filter = Filter::kLinear;
  Filter mip_filter = Filter::kLinear;
  AddressMode address_u = AddressMode::kClamp;
  AddressMode address_v = AddressMode::kClamp;
};

// What a bound shader does. The title's shaders are recognised by their microcode address and run as
// native equivalents of their roles.
enum class VertexShaderRole : uint8_t {
  kNone,          // nothing bound: nothing is drawn
  kScreenPixels,  // positions are screen pixels
  kFullScreen,    // the full-screen pass quad
};
enum class PixelShaderRole : uint8_t {
  kNone,                  // nothing bound: nothing is drawn
  kTexturedTimesColour,   // texture × vertex colour; alpha-only textures when pixel constant 50.x is 1
  kUntextured,            // vertex colour
  kAdjusted,              // textured, adjusted by pixel constant 1
  kReduction16,           // average of 16 taps at pixel constants 0..15 (offsets in texture coordinates)
  kBlur,                  // 16 taps at pixel constants 0..15 weighted by pixel constants 16..31
  kOffset,                // the scene copy shifted by pixel constant 0
  kSmooth,                // the smoothing filter
  kTinted,                // textured, tinted by pixel constant 0
  kTexturedFallback,      // a shader with no known role: textured × colour (logged once at creation)
};

struct Viewport {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  float min_depth = 0.0f;
  float max_depth = 1.0f;
};

// One element of a vertex declaration, decoded to host order.
struct VertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  uint32_t type = 0;  // 0x1A23A6 four floats, 0x182886 packed ARGB, 0x2A23B9 two floats
  uint8_t method = 0;
  uint8_t usage = 0;  // 0 position, 5 texture coordinate, 10 colour
  uint8_t usage_index = 0;
};

inline constexpr uint32_t kSamplerCount = 32;
inline constexpr uint32_t kConstantCount = 256;
using Float4 = std::array<float, 4>;

// Everything a draw needs, snapshotted by the runtime at the call.
struct DrawState {
  ImageView target;  // the bound colour target
  Viewport viewport;
  bool viewport_transform = false;  // off: positions are screen pixels
  bool half_pixel_state = false;    // the state the blur pass sets (device word 0x29C0 bit 0)
  BlendState blend;
  std::array<SamplerState, kSamplerCount> samplers{};
  VertexShaderRole vertex_shader = VertexShaderRole::kNone;
  PixelShaderRole pixel_shader = PixelShaderRole::kNone;
  std::vector<VertexElement> declaration;  // empty: nothing is drawn
  std::array<Float4, kConstantCount> vertex_constants{};  // bank A
  std::array<Float4, kConstantCount> pixel_constants{};   // bank B
};

// Primitive types the title passes.
enum class PrimitiveType : uint32_t {
  kLineStrip = 3,
  kTriangleList = 4,
  kTriangleFan = 5,
  kTriangleStrip = 6,
};

// Bits of a clear's flags.
inline constexpr uint32_t kClearColour = 0x01;
inline constexpr uint32_t kClearDepth = 0x10;
inline constexpr uint32_t kClearStencil = 0x20;

struct ClearRequest {
  ImageView colour;  // empty when no colour target is bound
  ImageView depth;   // empty when no depth surface is bound
  uint32_t flags = 0;
  Float4 colour_value{};  // red, green, blue, alpha in 0..1
  float depth_value = 0.0f;
  uint32_t stencil_value = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;

  virtual void Clear(const ClearRequest& request) = 0;
  // vertices: count × stride bytes copied at the call, big-endian as the title wrote them.
  virtual void Draw(const DrawState& state, PrimitiveType type, uint32_t count, uint32_t stride,
                    std::span<const uint8_t> vertices) = 0;
  // Copies the source (the bound colour target) into the destination (a texture level), the common
  // rectangle from the origin.
  virtual void Resolve(const ImageView& source, const ImageView& destination) = 0;
};

std::unique_ptr<Backend> CreateSoftwareBackend();

// The back end that devices created from now on draw through (the software one unless set).
void SetDefaultBackendFactory(std::unique_ptr<Backend> (*factory)());
std::unique_ptr<Backend> CreateDefaultBackend();

}  // namespace rex::gfx
