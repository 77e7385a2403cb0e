// Package file names that would share a file with another package's metadata are refused.
#include "storage_test.h"

namespace rex::platform::test {
namespace {

class PackageNamesTest : public StorageTest {};

TEST_F(PackageNamesTest, ANameEndingInTheMetadataTemporaryMarkIsRefused) {
  auto disposition = Word<uint32_t>();
  ASSERT_EQ(XContentCreate(0, Text("save"), Record("Saves"), 4, disposition, nullptr, nullptr), 0u);
  ASSERT_EQ(XContentClose(Text("save"), nullptr), 0u);

  auto clash = Record("Saves.tmp");
  EXPECT_EQ(XContentCreate(0, Text("other"), clash, 4, nullptr, nullptr, nullptr), kernel::kErrorInvalidName);
  EXPECT_EQ(XContentSetThumbnail(0, clash, nullptr, 0, nullptr), kernel::kErrorInvalidName);
  EXPECT_EQ(XContentDelete(0, clash, nullptr), kernel::kErrorInvalidName);
  EXPECT_FALSE(kernel::VirtualFileSystem::Get().IsMounted("other"));
  EXPECT_FALSE(fs::exists(PackageFolder("Saves.tmp")));

  // The first package's metadata is still its own: rewriting it and opening the package work.
  uint32_t image = Alloc(4);
  EXPECT_EQ(XContentSetThumbnail(0, Record("Saves"), GuestPtr<uint8_t>(image), 4, nullptr), 0u);
  EXPECT_EQ(XContentCreate(0, Text("save"), Record("Saves"), 3, disposition, nullptr, nullptr), 0u);
  EXPECT_EQ(disposition->get(), kContentOpened);
  EXPECT_EQ(XContentClose(Text("save"), nullptr), 0u);
  // Names that only contain the mark elsewhere are ordinary.
  EXPECT_EQ(XContentCreate(0, Text("save"), Record("Saves.tmp.1"), 4, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(XContentClose(Text("save"), nullptr), 0u);
}

}  // namespace
}  // namespace rex::platform::test
