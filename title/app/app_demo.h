// Recorded input (demos): the record stream and its playback, the values and texts kept in step with
// it, the handle waits that replay at the update they completed, and the demo file.
//
// The stream is a bit stream, least significant bit first. Each record is an update delta (4 bits), a
// short flag (1 bit), a command (1 bit when short, 5 when long) and the command's payload. Recording
// writes every record with the update at which it happened; playback applies it at the same update.
#pragma once

#include <cstdint>

#include "app/app_base.h"
#include "rex/containers/string.h"
#include "rex/title_function.h"

namespace title::app {

// Commands of the record stream.
inline constexpr int32_t kDemoCommandShortMouseMove = 0;    // dx, dy: 6 bits signed each
inline constexpr int32_t kDemoCommandShortMouseButton = 1;  // down: 1 bit, button: 3 bits signed
inline constexpr int32_t kDemoCommandMousePosition = 0;     // x, y: 12 bits each
inline constexpr int32_t kDemoCommandActivation = 1;        // 1 bit
inline constexpr int32_t kDemoCommandMinimize = 2;          // byte
inline constexpr int32_t kDemoCommandKeyDown = 3;           // 8 bits
inline constexpr int32_t kDemoCommandKeyUp = 4;             // 8 bits
inline constexpr int32_t kDemoCommandKeyChar = 5;           // wide: 1 bit; 8 or 16 bits
inline constexpr int32_t kDemoCommandClose = 6;
inline constexpr int32_t kDemoCommandMouseEnter = 7;
inline constexpr int32_t kDemoCommandMouseLeave = 8;
inline constexpr int32_t kDemoCommandLoadingComplete = 9;
inline constexpr int32_t kDemoCommandFileExists = 14;       // 1 bit
inline constexpr int32_t kDemoCommandStoredDataRead = 15;   // 1 bit; when 1 a byte block
inline constexpr int32_t kDemoCommandStoredDataWrite = 16;  // 1 bit
inline constexpr int32_t kDemoCommandSyncBuffer = 18;       // byte block
inline constexpr int32_t kDemoCommandCheckString = 19;      // string
inline constexpr int32_t kDemoCommandCheckInt = 20;         // 32 bits
inline constexpr int32_t kDemoCommandMouseWheel = 21;       // 8 bits signed
inline constexpr int32_t kDemoCommandHandleSignaled = 22;   // sequence number, 32 bits
inline constexpr int32_t kDemoCommandDisplayData = 23;      // windowed: byte; refresh rate: byte
inline constexpr int32_t kDemoCommandIdle = 31;

inline constexpr int32_t kDemoMaxUpdateDelta = 15;  // the largest update delta one record carries

// The demo file.
inline constexpr uint32_t kDemoFileMagic = 0x42BEEF78;
inline constexpr uint32_t kDemoFileVersion = 2;
inline constexpr uint32_t kDemoMaxVersionTextRead = 255;

// ---- Record stream and playback
// Writes the update delta of a new record (after idle records when the gap exceeds 15 updates).
TITLE_FUNCTION_AUTO(void, AppBaseBeginDemoRecord, (GuestPtr<AppBase> app));
// Reads the next record header when one is due; true when the pending record belongs to this update.
TITLE_FUNCTION_AUTO(uint32_t, AppBaseReadDemoRecordHeader, (GuestPtr<AppBase> app, uint32_t required));
// Applies every input record due at the current update.
TITLE_FUNCTION(0x82475670, void, AppBasePlayDemoRecords, (GuestPtr<AppBase> app));
TITLE_FUNCTION(0x824753B0, void, AppBaseApplyFocusState, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseClearKeyStates, (GuestPtr<AppBase> app));
// Starts a long record of the command on the demo stream (header, short flag 0, command).
void StartLongDemoRecord(GuestPtr<AppBase> app, int32_t command);

// ---- Values kept in step with the stream
TITLE_FUNCTION_AUTO(void, AppBaseDemoSyncBuffer, (GuestPtr<AppBase> app, GuestPtr<ByteBuffer> buffer));
TITLE_FUNCTION_AUTO(void, AppBaseDemoSyncInt, (GuestPtr<AppBase> app, GuestPtr<be<int32_t>> value));
TITLE_FUNCTION_AUTO(void, AppBaseDemoSyncBool, (GuestPtr<AppBase> app, GuestPtr<uint8_t> value));
TITLE_FUNCTION_AUTO(void, AppBaseDemoSyncString, (GuestPtr<AppBase> app, GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(int32_t, AppBaseDemoCheckInt, (GuestPtr<AppBase> app, int32_t value));
TITLE_FUNCTION_AUTO(void, AppBaseDemoCheckString, (GuestPtr<AppBase> app, GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(void, AppBaseUpdateRefreshRate, (GuestPtr<AppBase> app));

// ---- Handle waits that replay at the update they completed
TITLE_FUNCTION_AUTO(void, AppBaseRegisterDemoHandle, (GuestPtr<AppBase> app, uint32_t handle));
TITLE_FUNCTION_AUTO(void, AppBaseWaitForHandle, (GuestPtr<AppBase> app, uint32_t handle));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseIsHandleSignaled, (GuestPtr<AppBase> app, uint32_t handle));

// ---- The demo file and markers
TITLE_FUNCTION_AUTO(void, AppBaseWriteDemoFile, (GuestPtr<AppBase> app));
// Reads demoFilePath; false with the reason in *error when the file is missing or not a sound demo.
TITLE_FUNCTION_AUTO(uint32_t, AppBaseReadDemoFile, (GuestPtr<AppBase> app, GuestPtr<StlString> error));
// The largest number of the files prefix<number><suffix>, 0 for none; with deleteOldest set and at
// least keep numbers found, the file with the smallest number is deleted.
TITLE_FUNCTION_AUTO(int32_t, AppBaseScanNumberedFiles,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> prefix, int32_t keep, uint32_t deleteOldest));
TITLE_FUNCTION_AUTO(void, AppBaseAddDemoMarker, (GuestPtr<AppBase> app, GuestPtr<StlString> text));
// Demo paths: a path that names a device or drive is kept; any other gets the base folder in front.
std::string MakeDemoPathAbsolute(std::string_view path);

}  // namespace title::app
