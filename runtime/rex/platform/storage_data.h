// Values of the storage services chosen here: the title's own writable device and the content packages'
// places and limits.
#pragma once

#include <cstdint>
#include <string_view>

namespace rex::platform::data {

// ---- The title device: the files the title writes outside its saves ----------------------------------

// The device name of the paths ("title:\demos\demo.dat") and its folder under the user data root.
inline constexpr std::string_view kTitleDevice = "title";
inline constexpr std::string_view kTitleDeviceFolder = "title";

// ---- Content packages -----------------------------------------------------------------------------

// The one storage device that the selector offers and content data records name.
inline constexpr uint32_t kStorageDeviceId = 1;
inline constexpr std::string_view kStorageDeviceName = "Computer storage";
// Packages lie in <user data>/<kContentFolder>/<user id>/<content type>/<package file name>/ and each
// one's metadata in <user data>/<kContentFolder>/<user id>/<kMetadataFolder>/<content type>/<package
// file name>. The user id is the profile's id in 16 hex digits, the content type 8 hex digits.
inline constexpr std::string_view kContentFolder = "content";
inline constexpr std::string_view kMetadataFolder = "metadata";
// The longest root name, in bytes.
inline constexpr uint32_t kMaxRootName = 31;
// The largest thumbnail a package keeps.
inline constexpr uint32_t kMaxThumbnailSize = 16 * 1024;
// Sizes in bytes that the space calculation counts in blocks of this size.
inline constexpr uint64_t kStorageBlockSize = 4096;
// Free space a new package needs (its folder and its metadata with the largest thumbnail).
inline constexpr uint64_t kPackageOverhead = 2 * kStorageBlockSize + kMaxThumbnailSize;

}  // namespace rex::platform::data
