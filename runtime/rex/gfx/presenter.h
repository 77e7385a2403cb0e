// The presenter: shows the guest's frames in the game window.
//
// GfxPresent hands each frame over by copying its pixels into the presenter's mailbox and returns at
// once: the newest frame wins, and a frame replaced before it was shown is counted. On the UI thread
// the window's paint takes the newest frame, draws it into the window's OpenGL context in the picture
// rectangle (16:9 and centred while present_letterbox is on, otherwise the whole window), draws the
// ImGui dialogs over it and presents through the swap chain, by way of the present filter when one is
// registered (the host's present policy), so the filter sees every real present. Without OpenGL (no
// window, or a headless video driver) nothing is drawn, and presents go through a simulated swap chain
// so that the present policy, pacing and captures still run.
//
// The presenter is also the frame source of captures: the last frame shown (before the first paint,
// the newest frame handed over).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "rex/platform/frame_source.h"
#include "rex/platform/swap_chain.h"
#include "rex/ui/window.h"

namespace rex::gfx {

// Where the picture lies in a window of the given size, in window pixels (floats, as the mouse
// mapping measures it): 16:9 fitted and centred with letterbox on, the whole window with it off.
struct PictureRectangle {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};
inline constexpr float kPictureAspect = 16.0f / 9.0f;
PictureRectangle PictureRectangleOf(int32_t window_width, int32_t window_height, bool letterbox);

// The same rectangle in whole pixels (edges rounded to the nearest pixel), for drawing.
struct PixelRectangle {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
PixelRectangle PixelRectangleOf(const PictureRectangle& picture);

// Presents through the swap chain with the sync interval and flags the presenter chose; returns the
// swap chain's result.
using PresentFilter = std::function<int32_t(platform::SwapChain& swap_chain, uint32_t sync_interval, uint32_t flags)>;

struct PresenterCounters {
  uint64_t frames_handed_over = 0;  // frames put in the mailbox
  uint64_t frames_replaced = 0;     // frames replaced in the mailbox before they were shown
  uint64_t frames_shown = 0;        // frames taken out of the mailbox by a paint
  uint64_t presents = 0;            // presents through the swap chain (new and repeated frames)
  uint64_t failed_presents = 0;     // presents the swap chain refused
};

class Presenter final : public platform::FrameSource, public ui::WindowPresenter {
 public:
  // Puts a frame in the mailbox (any thread); a frame still waiting there is replaced and counted.
  void HandOver(platform::GuestFrameImage frame);

  // The presenter's swap chain: made when a window is attached (the window's OpenGL swap chain, or a
  // simulated one without OpenGL); tests attach one of their own.
  void AttachSwapChain(std::unique_ptr<platform::SwapChain> swap_chain);
  platform::SwapChain* swap_chain() const { return swap_chain_.get(); }
  void SetPresentFilter(PresentFilter filter);

  // One paint: takes the newest frame, draws it (with OpenGL, when the window has it), then the
  // dialogs, then presents. window and drawer may be null.
  void Paint(ui::Window* window, ui::ImGuiDrawer* drawer);

  // ui::WindowPresenter: the window's paint, attachment and detachment (UI thread).
  void AttachWindow(ui::Window& window) override;
  void DetachWindow(ui::Window& window) override;
  void PaintWindow(ui::Window& window, ui::ImGuiDrawer* drawer) override { Paint(&window, drawer); }

  // platform::FrameSource: the last frame shown (or, before any paint, the newest handed over).
  bool CaptureLastFrame(platform::GuestFrameImage& image) override;

  PresenterCounters counters() const;
  // Forgets frames, counters, the swap chain and the filter (tests).
  void Reset();

 private:
  void DrawWithOpenGl(ui::Window& window);

  mutable std::mutex mutex_;
  std::optional<platform::GuestFrameImage> pending_;
  std::shared_ptr<const platform::GuestFrameImage> shown_;
  PresenterCounters counters_;
  PresentFilter filter_;
  std::unique_ptr<platform::SwapChain> swap_chain_;
  ui::Window* window_ = nullptr;
};

// The process's presenter, which GfxPresent hands frames to.
std::shared_ptr<Presenter> GuestPresenter();

}  // namespace rex::gfx
