// File and folder calls over the virtual file system. File and search handles live in the handle table
// and are closed with CloseHandle. Failures return the documented failure value and set the last error.
// Share modes, security records, attributes and templates are accepted and not used.
//
// A file opened for writing (write access, or a disposition that creates or truncates) is written to a
// temporary beside it, which starts as a copy of the file unless the open truncates it; the last
// close of the handle syncs the temporary, renames it over the file and syncs the folder; after a failed
// write the temporary is dropped instead and the close reports the failure. So a process
// that ends before the close leaves the old file whole (the next mount of the device removes the
// temporary), and a reader opened in the meantime reads the old file, even after the close. Until the
// close, a new file does not exist for other opens and searches; a file deleted while a writer has it
// open comes back with the writer's content at its close. A file cannot be created or written under a
// name of the temporaries' form (123).
#pragma once

#include <cstdint>

#include "rex/kernel/overlapped.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::kernel {

inline constexpr uint32_t kGenericRead = 0x80000000;
inline constexpr uint32_t kGenericWrite = 0x40000000;

inline constexpr uint32_t kCreateNew = 1;
inline constexpr uint32_t kCreateAlways = 2;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kOpenAlways = 4;
inline constexpr uint32_t kTruncateExisting = 5;

inline constexpr uint32_t kFileBegin = 0;
inline constexpr uint32_t kFileCurrent = 1;
inline constexpr uint32_t kFileEnd = 2;
inline constexpr uint32_t kInvalidSetFilePointer = 0xFFFFFFFF;

inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeNormal = 0x80;

// The find-data record of folder searches (times in 100 ns units since 1601, as two big-endian words).
struct FindData {
  be<uint32_t> attributes;
  be<uint32_t> creation_time[2];
  be<uint32_t> last_access_time[2];
  be<uint32_t> last_write_time[2];
  be<uint32_t> size_high;
  be<uint32_t> size_low;
  be<uint32_t> reserved[2];
  char file_name[260];
  char alternate_name[14];
  Pad<2> tail;
};
GUEST_FIELD(FindData, attributes, 0);
GUEST_FIELD(FindData, creation_time, 4);
GUEST_FIELD(FindData, last_access_time, 12);
GUEST_FIELD(FindData, last_write_time, 20);
GUEST_FIELD(FindData, size_high, 28);
GUEST_FIELD(FindData, size_low, 32);
GUEST_FIELD(FindData, file_name, 44);
GUEST_SIZE(FindData, 320);

// A handle, or 0xFFFFFFFF. The last error is 183 when OpenAlways/CreateAlways found the file already there.
TITLE_FUNCTION(0x822CA200, uint32_t, CreateFile,
                    (GuestPtr<char> path, uint32_t access, uint32_t share, uint32_t security, uint32_t disposition,
                     uint32_t flags, uint32_t template_file));
// With an overlapped record the transfer happens at the record's offset and completes the record before
// the call returns (success 1; the record also carries the count). A read at or past the end transfers 0.
TITLE_FUNCTION_AUTO(uint32_t, ReadFile,
                    (uint32_t file, uint32_t buffer, uint32_t count, GuestPtr<be<uint32_t>> done,
                     GuestPtr<FileOverlapped> overlapped));
TITLE_FUNCTION_AUTO(uint32_t, WriteFile,
                    (uint32_t file, uint32_t buffer, uint32_t count, GuestPtr<be<uint32_t>> done,
                     GuestPtr<FileOverlapped> overlapped));
// The new position's low word; 0xFFFFFFFF with last error 131 for a position before the start.
TITLE_FUNCTION_AUTO(uint32_t, SetFilePointer,
                    (uint32_t file, int32_t distance, GuestPtr<be<int32_t>> distance_high, uint32_t method));
// The size's low word (high word into *size_high when given); 0xFFFFFFFF with last error 6 for a wrong handle.
TITLE_FUNCTION(0x822CA3F8, uint32_t, GetFileSize, (uint32_t file, GuestPtr<be<uint32_t>> size_high));
TITLE_FUNCTION_AUTO(uint32_t, DeleteFile, (GuestPtr<char> path));
TITLE_FUNCTION_AUTO(uint32_t, CreateDirectory, (GuestPtr<char> path, uint32_t security));
// Only an empty folder (145 otherwise).
TITLE_FUNCTION_AUTO(uint32_t, RemoveDirectory, (GuestPtr<char> path));
// Entries in name order; "." and ".." are not listed. A search handle, or 0xFFFFFFFF with last error 2
// (nothing matches) or 3 (no such folder).
TITLE_FUNCTION_AUTO(uint32_t, FindFirstFile, (GuestPtr<char> pattern, GuestPtr<FindData> data));
// 1, or 0 with last error 18 when no entries remain.
TITLE_FUNCTION_AUTO(uint32_t, FindNextFile, (uint32_t search, GuestPtr<FindData> data));

}  // namespace rex::kernel
