// Result and error codes of the kernel stand-ins, with the values the title compares against, and the
// per-thread last-error word.
#pragma once

#include <cstdint>

#include "rex/title_function.h"

namespace rex::kernel {

// Last-error codes.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorNoMoreFiles = 18;
inline constexpr uint32_t kErrorHandleEof = 38;
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorDiskFull = 112;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorNegativeSeek = 131;
inline constexpr uint32_t kErrorDirNotEmpty = 145;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorFilenameTooLong = 206;
inline constexpr uint32_t kErrorNotOwner = 288;
inline constexpr uint32_t kErrorTooManyPosts = 298;
inline constexpr uint32_t kErrorIoIncomplete = 996;
inline constexpr uint32_t kErrorIoPending = 997;
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;
inline constexpr uint32_t kErrorFunctionFailed = 1627;

// Wait results and special values.
inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitTimeout = 0x102;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;
inline constexpr uint32_t kInvalidHandleValue = 0xFFFFFFFF;
inline constexpr uint32_t kStillActive = 259;
inline constexpr uint32_t kMaximumWaitObjects = 64;

// The calling thread's last error (host threads have one each, like guest threads).
uint32_t LastError();
void SetLastErrorCode(uint32_t code);

TITLE_FUNCTION(0x822CAC68, uint32_t, GetLastError, ());
TITLE_FUNCTION_AUTO(void, SetLastError, (uint32_t code));

}  // namespace rex::kernel
