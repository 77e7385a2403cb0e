// Title functions of the application base's neighbours: the widget manager and dialogs, the pad
// objects, the resource manager, the text reader, the byte buffer, and platform services that the
// runtime does not declare yet. Every call goes through the function table.
//
// Functions whose guest address is not known to us yet sit at reserved addresses at the top of the
// synthetic function range (0x837FE000 upward); they move to their owners' declarations once those
// exist.
#pragma once

#include <cstdint>

#include "app/app_base.h"
#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {

// ---- Widget manager, containers, widgets, dialogs
TITLE_IMPORT(0x824A6D58, uint32_t, WidgetManagerConstruct, (uint32_t manager, uint32_t app));
TITLE_IMPORT(0x82493E10, void, WidgetContainerAddWidget, (uint32_t container, uint32_t widget));
TITLE_IMPORT(0x824930D0, void, WidgetContainerRemoveWidget, (uint32_t container, uint32_t widget));
// Saves the manager's modal state and makes the widget the modal layer (with the default below-modal modifier).
TITLE_IMPORT(0x824A7180, void, WidgetManagerPushModalLayerDefault, (uint32_t manager, uint32_t widget));
// Restores the modal state saved when the widget became the modal layer.
TITLE_IMPORT(0x824A6BF0, void, WidgetManagerPopModalLayer, (uint32_t manager, uint32_t widget));
TITLE_IMPORT(0x824A6990, void, WidgetManagerCancelMouseCapture, (uint32_t manager));
TITLE_IMPORT(0x824A5ED8, void, WidgetManagerResize, (uint32_t manager, uint32_t screenRect, uint32_t inputRect));
TITLE_IMPORT(0x824A6140, uint32_t, WidgetManagerUpdateStep, (uint32_t manager));
TITLE_IMPORT(0x824A8B28, uint32_t, DialogConstruct,
             (uint32_t dialog, uint32_t dialogImage, uint32_t buttonImage, int32_t dialogId, uint32_t modal,
              uint32_t header, uint32_t body, uint32_t footer, int32_t buttonMode));
TITLE_IMPORT(0x824A94E0, int32_t, DialogMeasureHeight, (uint32_t dialog, int32_t width));

// Layout facts of the neighbours that the application base reads and writes.
inline constexpr uint32_t kWidgetManagerSize = 556;
inline constexpr uint32_t kWidgetManagerSelection = 164;   // widget pointer
inline constexpr uint32_t kWidgetManagerFocus = 168;       // widget pointer
inline constexpr uint32_t kWidgetManagerMouseButtons = 280;  // non-zero while a button is held
inline constexpr uint32_t kWidgetManagerKeyDown = 292;     // 255 bytes, key codes 0..254
inline constexpr uint32_t kWidgetWidth = 44;
inline constexpr uint32_t kDialogId = 108;
inline constexpr uint32_t kDialogModal = 396;
inline constexpr uint32_t kDialogModalResult = 400;
inline constexpr uint32_t kDialogModalWait = 416;
inline constexpr uint32_t kDialogSize = 420;
inline constexpr int32_t kNoModalResult = 0x7FFFFFFF;
inline constexpr uint32_t kDialogVtable = 0x820644BC;
// Virtual slots (byte offsets) of widgets and other objects.
inline constexpr uint32_t kDeletingDestructorSlot = 0;  // (object, flags): bit 0 frees the memory
inline constexpr uint32_t kWidgetResizeSlot = 124;      // (x, y, width, height)
inline constexpr uint32_t kDialogIsModalSlot = 300;
inline constexpr uint32_t kSoundManagerUpdateSlot = 60;
inline constexpr uint32_t kMusicInterfaceUpdateSlot = 76;
inline constexpr uint32_t kSystemServicesUpdateSlot = 16;
inline constexpr uint32_t kSoundManagerStopAllSlot = 64;

// ---- Objects the constructor creates
TITLE_IMPORT(0x837FE000, uint32_t, PadInputConstruct, (uint32_t pad, int32_t port));
TITLE_IMPORT(0x837FE004, void, PadInputSetListener, (uint32_t pad, uint32_t listener));
TITLE_IMPORT(0x837FE008, void, PadInputUpdate, (uint32_t pad, float step));
TITLE_IMPORT(0x837FE00C, uint32_t, ResourceManagerConstruct, (uint32_t manager, uint32_t app));
// The framework's reader factory: a new text reader, 0 on failure.
TITLE_IMPORT(0x837FE010, uint32_t, SettingsReaderCreate, ());
inline constexpr uint32_t kPadInputSize = 96;
inline constexpr uint32_t kResourceManagerSize = 128;
inline constexpr uint32_t kSettingsReaderLoadSlot = 4;   // (reader, name, error text) -> object or 0
inline constexpr uint32_t kSettingsRootSetupSlot = 4;    // (object, 0, 0)
inline constexpr uint32_t kResourceManagerDeleteSlot = 0;  // (manager, 1)

// ---- Platform services
TITLE_IMPORT(0x837FE020, int32_t, XGetLocale, ());
TITLE_IMPORT(0x837FE024, int32_t, XGetLanguage, ());
TITLE_IMPORT(0x837FE028, uint32_t, XNotifyCreateListener, (uint64_t areas));
TITLE_IMPORT(0x837FE02C, uint32_t, XNotifyGetNext,
             (uint32_t listener, uint32_t filter, GuestPtr<rex::be<uint32_t>> id, GuestPtr<rex::be<uint32_t>> param));
TITLE_IMPORT(0x837FE030, int32_t, XNetStartup, (uint32_t parameters));
TITLE_IMPORT(0x837FE034, int32_t, SocketsStartupDefault, ());
TITLE_IMPORT(0x837FE038, void, SeedGlobalRandom, (uint32_t seed));
TITLE_IMPORT(0x837FE03C, void, SeedRand, (uint32_t seed));
TITLE_IMPORT(0x837FE040, void, MusicManagerShutdown, (uint32_t musicManager));
TITLE_IMPORT(0x824AAD48, void, DiagnosticReportWrite, ());
TITLE_IMPORT(0x837FE044, void, SysDebugPrint, (float value, uint32_t name));

// ---- Display, sound and music objects
// The display's cursor image (image or 0): whether the display changed its cursor.
TITLE_IMPORT(0x837FE0C0, uint32_t, DisplaySetCursorImage, (uint32_t display, uint32_t image));
// The framework's music interface object, made with the application's parameter.
TITLE_IMPORT(0x837FE0C4, uint32_t, MusicManagerCreate, (int32_t parameter));
TITLE_IMPORT(0x837FE0C8, void, MusicManagerSetVolume, (uint32_t musicManager, double volume));
TITLE_IMPORT(0x837FE0CC, void, SoundManagerSetVolume, (uint32_t soundManager, double volume));
TITLE_IMPORT(0x837FE0D0, double, SoundManagerGetMasterVolume, (uint32_t soundManager));
TITLE_IMPORT(0x837FE0D4, void, SoundManagerSetMasterVolume, (uint32_t soundManager, double volume));
TITLE_IMPORT(0x837FE0D8, void, SoundInstanceSetVolume, (uint32_t instance, double volume));
TITLE_IMPORT(0x837FE0DC, void, SoundInstanceSetPan, (uint32_t instance, int32_t pan));
TITLE_IMPORT(0x837FE0E0, void, SoundInstanceSet3DParams, (uint32_t instance, double a, double b, double c));
inline constexpr uint32_t kSoundManagerGetInstanceSlot = 36;  // (manager, id) -> instance or 0
inline constexpr uint32_t kSoundInstancePlaySlot = 32;        // (instance, looping, autoRelease)

// The system message box: (user index, title, text, button count, button labels (array of text
// addresses), focus button, flags, pressed-button result, overlapped request) -> status.
TITLE_IMPORT(0x837FE140, uint32_t, XShowMessageBoxUI,
             (uint32_t user, uint32_t title, uint32_t text, uint32_t buttonCount, uint32_t buttons,
              uint32_t focusButton, uint32_t flags, uint32_t result, uint32_t overlapped));

// ---- The platform layer's display object
inline constexpr uint32_t kDisplayRenderDevice = 48;    // render device; its word +96 is the graphics device
inline constexpr uint32_t kRenderDeviceGraphicsDevice = 96;
inline constexpr uint32_t kDisplayGpuRendering = 56;    // byte: 1 draws through the graphics processor
inline constexpr uint32_t kDisplayLock = 60;            // critical section
inline constexpr uint32_t kDisplayOutputWidth = 248;
inline constexpr uint32_t kDisplayOutputHeight = 252;
inline constexpr uint32_t kDisplayRefreshRate = 256;    // int32, Hz
inline constexpr uint32_t kDisplayOutputRect = 264;     // presentation rectangle
inline constexpr uint32_t kDisplayScreenImage = 3392;
inline constexpr uint32_t kDisplayErrorText = 3476;     // narrow string
// (display, display-mode value, windowed) -> 0, or 7 when drawing through the graphics processor
// could not be set up.
TITLE_IMPORT(0x837FE100, int32_t, DisplaySetup, (uint32_t display, int32_t displayModeArg, uint32_t windowed));
// Shows the screen image: false when the display is not set up.
TITLE_IMPORT(0x837FE104, uint32_t, DisplayPresent, (uint32_t display));
TITLE_IMPORT(0x837FE108, int32_t, DisplayMinimumPresentInterval, (uint32_t display));
// Narrow text naming a set-up result (guest address of its characters).
TITLE_IMPORT(0x837FE10C, uint32_t, DisplayResultText, (uint32_t display, int32_t code));
TITLE_IMPORT(0x837FE110, void, DisplayReleaseImageData, (uint32_t display, uint32_t image));
TITLE_IMPORT(0x837FE114, void, GfxDeviceSuspend, (uint32_t device));
TITLE_IMPORT(0x837FE118, void, GfxDeviceResume, (uint32_t device));
// The widget manager's destination image.
TITLE_IMPORT(0x837FE11C, void, WidgetManagerSetScreenImage, (uint32_t manager, uint32_t image));
TITLE_IMPORT(0x82492200, void, WidgetContainerMarkAllDirty, (uint32_t container));
TITLE_IMPORT(0x824A7190, uint32_t, WidgetManagerDrawFrame, (uint32_t manager));
// The renderer's flag that its draw states are current.
TITLE_IMPORT(0x837FE120, void, RendererInvalidateStates, ());
// Memory image operations run by the sweeps (the locked one, and those at the application's slots 288
// and 292).
TITLE_IMPORT(0x837FE124, void, MemoryImageVisitLocked, (uint32_t image));
TITLE_IMPORT(0x837FE128, void, MemoryImageVisitForSlot288Sweep, (uint32_t image));
TITLE_IMPORT(0x837FE12C, void, MemoryImageVisitForSlot292Sweep, (uint32_t image));
// Drawing contexts on images.
TITLE_IMPORT(0x837FE130, uint32_t, GraphicsForImage, (uint32_t image));
TITLE_IMPORT(0x837FE134, void, GraphicsDrawImage, (uint32_t graphics, uint32_t image, int32_t x, int32_t y));
TITLE_IMPORT(0x837FE138, void, GraphicsDispose, (uint32_t graphics));
TITLE_IMPORT(0x824CB5C8, uint32_t, TextureImageConstruct, (uint32_t image, uint32_t display));
inline constexpr uint32_t kTextureImageSize = 172;
inline constexpr uint32_t kImageWidth = 36;
inline constexpr uint32_t kImageHeight = 40;

TITLE_IMPORT(0x837FE144, uint32_t, PlatformDisplayConstruct, (uint32_t display, uint32_t app));
inline constexpr uint32_t kDisplaySize = 3508;
// A copy of the resource manager's last error text.
TITLE_IMPORT(0x837FE148, rex::stl::StlString, ResourceManagerGetErrorText, (uint32_t manager));

// ---- Application base operations of other parts, not built yet
// The widget layer's run-time type check: the widget when it is a dialog (of any dialog class), else 0.
TITLE_IMPORT(0x837FE098, uint32_t, WidgetAsDialog, (uint32_t widget));
// Networking library: the session's object for a 64-bit id, an object's send, the per-frame work.
TITLE_IMPORT(0x837FE0A0, uint32_t, NetworkSessionFind, (uint32_t session, uint64_t id));
TITLE_IMPORT(0x837FE0A4, void, NetworkObjectSend,
             (uint32_t sender, uint32_t recipient, uint32_t data, int32_t length, int32_t mode));
TITLE_IMPORT(0x837FE0A8, void, NetworkSessionTick, (uint32_t session));
TITLE_IMPORT(0x837FE0AC, void, ByteBufferConstruct, (uint32_t buffer));
TITLE_IMPORT(0x824B63B8, void, ByteBufferDestruct, (uint32_t buffer));
TITLE_IMPORT(0x824B6198, uint32_t, ByteBufferReadBoolean, (uint32_t buffer));
TITLE_IMPORT(0x824B5FD8, uint32_t, ByteBufferReadByte, (uint32_t buffer));
TITLE_IMPORT(0x824B6B48, void, ByteBufferWriteNumBits, (uint32_t buffer, int32_t value, int32_t bits));
TITLE_IMPORT(0x837FE600, int32_t, ByteBufferReadNumBits, (uint32_t buffer, int32_t bits, uint32_t isSigned));
TITLE_IMPORT(0x837FE604, void, ByteBufferWriteByte, (uint32_t buffer, uint32_t value));
TITLE_IMPORT(0x837FE608, void, ByteBufferWriteBoolean, (uint32_t buffer, uint32_t value));
TITLE_IMPORT(0x837FE60C, void, ByteBufferWriteLong, (uint32_t buffer, int32_t value));
TITLE_IMPORT(0x837FE610, int32_t, ByteBufferReadLong, (uint32_t buffer));
TITLE_IMPORT(0x837FE614, void, ByteBufferWriteBytes, (uint32_t buffer, uint32_t bytes, int32_t count));
TITLE_IMPORT(0x837FE618, void, ByteBufferWriteString, (uint32_t buffer, GuestPtr<rex::stl::StlString> text));
TITLE_IMPORT(0x837FE61C, rex::stl::StlString, ByteBufferReadString, (uint32_t buffer));
TITLE_IMPORT(0x837FE620, void, ByteBufferClear, (uint32_t buffer, uint32_t keepOneByte));
TITLE_IMPORT(0x837FE624, void, ByteBufferSeekFront, (uint32_t buffer));
TITLE_IMPORT(0x837FE628, uint32_t, ByteBufferAtEnd, (uint32_t buffer));
TITLE_IMPORT(0x837FE62C, uint32_t, ByteBufferGetDataPtr, (uint32_t buffer));
TITLE_IMPORT(0x837FE630, int32_t, ByteBufferGetDataLen, (uint32_t buffer));
// The byte buffer's read position in bits (signed 32-bit).
inline constexpr uint32_t kByteBufferReadPos = 32;
// Room for one byte buffer object.
inline constexpr uint32_t kByteBufferObjectSize = 44;
// Widget manager input entry points (their results are not used).
TITLE_IMPORT(0x837FE640, void, WidgetManagerMousePosition, (uint32_t manager, int32_t x, int32_t y));
TITLE_IMPORT(0x837FE644, void, WidgetManagerMouseDown, (uint32_t manager, int32_t x, int32_t y, int32_t click));
TITLE_IMPORT(0x837FE648, void, WidgetManagerMouseUp, (uint32_t manager, int32_t x, int32_t y, int32_t click));
TITLE_IMPORT(0x837FE64C, uint32_t, WidgetManagerMouseExit, (uint32_t manager, int32_t x, int32_t y));
TITLE_IMPORT(0x837FE650, void, WidgetManagerMouseWheel, (uint32_t manager, int32_t delta));
TITLE_IMPORT(0x837FE654, uint32_t, WidgetManagerKeyDown, (uint32_t manager, int32_t key));
TITLE_IMPORT(0x837FE658, uint32_t, WidgetManagerKeyUp, (uint32_t manager, int32_t key));
TITLE_IMPORT(0x837FE65C, uint32_t, WidgetManagerKeyChar, (uint32_t manager, int32_t character));
TITLE_IMPORT(0x837FE660, void, WidgetManagerGotFocus, (uint32_t manager));
TITLE_IMPORT(0x837FE664, void, WidgetManagerLostFocus, (uint32_t manager));
// The program's command line (guest address of a narrow C text; the first word is the program name).
TITLE_IMPORT(0x837FE670, uint32_t, GetCommandLine, ());
// The base folder that relative demo paths are put under.
TITLE_IMPORT(0x837FE674, rex::stl::StlString, GetFixedPathString, ());

}  // namespace title::app

// The recorded-input operations that the loop calls.
#include "app/app_demo.h"
