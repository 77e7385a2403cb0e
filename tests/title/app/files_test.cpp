// The file layer and the stored data files, on a temporary user folder.
#include "files_fixture.h"

namespace title::app::test {
namespace {

using rex::PPCContext;
using Bits = std::vector<std::pair<uint32_t, int>>;

// Byte buffers cross these calls as typed pointers: a raw word or a pointer to other elements does not
// compile.
static_assert(
    std::is_invocable_v<decltype(FileLayerRead), GuestPtr<uint8_t>, int32_t, int32_t, GuestPtr<RegistryFile>>);
static_assert(!std::is_invocable_v<decltype(FileLayerRead), uint32_t, int32_t, int32_t, GuestPtr<RegistryFile>>,
              "the destination is a byte pointer");
static_assert(!std::is_invocable_v<decltype(AppBaseWriteStoredData), GuestPtr<AppBase>, GuestPtr<StlString>, uint32_t,
                                   uint32_t>,
              "stored data is a byte pointer");
static_assert(!std::is_invocable_v<decltype(framework::ByteBufferSetData), GuestPtr<ByteBuffer>,
                                   GuestPtr<be<uint32_t>>, int32_t>,
              "a word pointer is no byte pointer");

class StoredDataTest : public FilesTest {
 protected:
  bool Read(const std::string& path, GuestPtr<ByteBuffer> buffer, bool bypass = false) {
    return AppBaseReadStoredData(app_, Narrow(path), buffer, bypass ? 1 : 0) != 0;
  }
  bool Write(const std::string& path, const std::string& bytes) {
    return AppBaseWriteStoredData(app_, Narrow(path), GuestBytes(bytes), static_cast<uint32_t>(bytes.size())) != 0;
  }
  // A record as the recording appends it: short flag 0, the command, the result bit.
  static Bits Record(int32_t command, bool result) {
    return {{0, 1}, {static_cast<uint32_t>(command), 5}, {result ? 1u : 0u, 1}};
  }
  // A recorded read: found 1, the length as four bytes, then the bytes.
  void RecordRead(const std::string& bytes) {
    buffers_.WriteBits(stream_, 1, 1);
    buffers_.WriteBits(stream_, static_cast<uint32_t>(bytes.size()), 32);
    buffers_.WriteBytes(stream_, bytes);
  }
};

TEST_F(StoredDataTest, WrittenFileReadsBackAndItsFoldersAreMade) {
  EXPECT_TRUE(Write("saves\\slot 1\\board.dat", std::string("a\0b\xFF", 4)));
  EXPECT_EQ(ReadHostFile("saves/slot 1/board.dat"), std::string("a\0b\xFF", 4));

  GuestPtr<ByteBuffer> buffer = NewBuffer();
  buffers_.SetContent(buffer.address(), "old content");
  EXPECT_TRUE(Read("saves\\slot 1\\board.dat", buffer));
  EXPECT_EQ(buffers_.Content(buffer.address()), std::string("a\0b\xFF", 4));
  EXPECT_EQ(open_files_, 0);

  // A second write replaces the file.
  EXPECT_TRUE(Write("saves\\slot 1\\board.dat", "z"));
  EXPECT_EQ(ReadHostFile("saves/slot 1/board.dat"), "z");
}

TEST_F(StoredDataTest, BufferFormWritesTheBufferBytes) {
  GuestPtr<ByteBuffer> buffer = NewBuffer();
  buffers_.SetContent(buffer.address(), "settings");
  EXPECT_TRUE(AppBaseWriteStoredDataBuffer(app_, Narrow("settings.dat"), buffer));
  EXPECT_EQ(ReadHostFile("settings.dat"), "settings");
}

TEST_F(StoredDataTest, FailedWritesAreReported) {
  // The read-only game folder, a device that does not exist, and a short write.
  app_->recordingDemo = 1;
  EXPECT_FALSE(Write("game:\\settings.dat", "x"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "game" / "settings.dat"));
  EXPECT_FALSE(Write("nodevice:\\settings.dat", "x"));
  Double(rex::kernel::WriteFile, [](PPCContext& ctx) -> uint64_t {
    rex::Store<uint32_t>(static_cast<uint32_t>(ctx.r[6]), static_cast<uint32_t>(ctx.r[5]) - 1);
    return 1;
  });
  EXPECT_FALSE(Write("short.dat", "abcdef"));
  Bits expected;
  for (int i = 0; i < 3; ++i) {
    auto r = Record(kDemoCommandStoredDataWrite, false);
    expected.insert(expected.end(), r.begin(), r.end());
  }
  EXPECT_EQ(bits_, expected);
  EXPECT_EQ(CallCount(AppBaseBeginDemoRecord.name()), 3);
}

TEST_F(StoredDataTest, UnreadableFilesLeaveTheBufferAlone) {
  // Missing, and a file whose bytes do not all arrive.
  WriteHostFile("cut.dat", "0123456789");
  read_limit_ = 4;
  app_->recordingDemo = 1;
  GuestPtr<ByteBuffer> buffer = NewBuffer();
  buffers_.SetContent(buffer.address(), "keep");
  EXPECT_FALSE(Read("missing.dat", buffer));
  EXPECT_FALSE(Read("cut.dat", buffer));
  EXPECT_EQ(buffers_.Content(buffer.address()), "keep");
  EXPECT_EQ(open_files_, 0);
  Bits expected = Record(kDemoCommandStoredDataRead, false);
  auto again = Record(kDemoCommandStoredDataRead, false);
  expected.insert(expected.end(), again.begin(), again.end());
  EXPECT_EQ(bits_, expected);
}

TEST_F(StoredDataTest, RecordingHoldsWhatWasRead) {
  WriteHostFile("empty.dat", "");
  WriteHostFile("two.dat", "hi");
  app_->recordingDemo = 1;
  GuestPtr<ByteBuffer> buffer = NewBuffer();
  buffers_.SetContent(buffer.address(), "old");
  EXPECT_TRUE(Read("empty.dat", buffer));
  EXPECT_EQ(buffers_.Content(buffer.address()), "");
  EXPECT_TRUE(Read("two.dat", buffer));
  EXPECT_EQ(buffers_.Content(buffer.address()), "hi");

  // found 1, length 0; found 1, length 2, 'h', 'i'.
  FakeByteBuffers expected;
  uint32_t e = 1;
  for (const std::string& content : {std::string(), std::string("hi")}) {
    expected.WriteBits(e, 0, 1);
    expected.WriteBits(e, kDemoCommandStoredDataRead, 5);
    expected.WriteBits(e, 1, 1);
    expected.WriteBits(e, static_cast<uint32_t>(content.size()), 32);
    expected.WriteBytes(e, content);
  }
  EXPECT_EQ(buffers_.Content(stream_), expected.Content(e));
  EXPECT_EQ(buffers_[stream_].bits, expected[e].bits);
}

TEST_F(StoredDataTest, BypassedReadsStayOutOfTheDemo) {
  WriteHostFile("real.dat", "real");
  GuestPtr<ByteBuffer> buffer = NewBuffer();
  app_->recordingDemo = 1;
  EXPECT_TRUE(Read("real.dat", buffer, true));
  EXPECT_EQ(buffers_[stream_].bits, 0u);

  app_->recordingDemo = 0;
  app_->playingDemo = 1;
  RecordRead("recorded");
  EXPECT_TRUE(Read("real.dat", buffer, true));
  EXPECT_EQ(buffers_.Content(buffer.address()), "real");
  EXPECT_EQ(buffers_[stream_].read, 0u);
  EXPECT_EQ(CallCount(AppBaseReadDemoRecordHeader.name()), 0);
}

TEST_F(StoredDataTest, PlaybackTakesOutcomesFromTheDemo) {
  app_->playingDemo = 1;
  RecordRead("from the demo");
  buffers_.WriteBits(stream_, 0, 1);  // read: not found
  buffers_.WriteBits(stream_, 1, 1);  // write: written
  buffers_.WriteBits(stream_, 0, 1);  // exists: no
  GuestPtr<ByteBuffer> buffer = NewBuffer();
  buffers_.SetContent(buffer.address(), "keep");

  EXPECT_TRUE(Read("absent.dat", buffer));
  EXPECT_EQ(buffers_.Content(buffer.address()), "from the demo");
  EXPECT_EQ(app_->demoHeaderPending, 1);
  app_->demoHeaderPending = 0;
  EXPECT_FALSE(Read("absent.dat", buffer));
  EXPECT_EQ(buffers_.Content(buffer.address()), "from the demo");
  EXPECT_TRUE(Write("written.dat", "x"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "user" / "written.dat"));
  WriteHostFile("there.dat", "t");
  EXPECT_FALSE(AppBaseFileExists(app_, Narrow("there.dat")));
  EXPECT_EQ(CallCount(AppBaseReadDemoRecordHeader.name()), 4);
  EXPECT_EQ(open_files_, 0);

  // Erasing touches neither the storage nor the demo.
  const size_t read = buffers_[stream_].read;
  EXPECT_TRUE(AppBaseEraseFile(app_, Narrow("nothing.dat")));
  EXPECT_TRUE(AppBaseEraseFile(app_, Narrow("there.dat")));
  EXPECT_TRUE(std::filesystem::exists(root_ / "user" / "there.dat"));
  EXPECT_EQ(buffers_[stream_].read, read);
}

TEST_F(StoredDataTest, DuringPlaybackTheFilesExistByteAnswersYesAndKeepsTheStreamInStep) {
  app_->playingDemo = 1;
  buffers_.WriteBits(stream_, 0, 1);  // exists: no
  buffers_.WriteBits(stream_, 0, 1);  // exists: no
  rex::Store<uint8_t>(app_.address() + 1510, 1);
  EXPECT_TRUE(AppBaseFileExists(app_, Narrow("absent.dat")));
  EXPECT_EQ(buffers_[stream_].read, 1u);
  rex::Store<uint8_t>(app_.address() + 1510, 0);
  EXPECT_FALSE(AppBaseFileExists(app_, Narrow("absent.dat")));
  EXPECT_EQ(buffers_[stream_].read, 2u);
}

TEST_F(StoredDataTest, ExistenceAndErasure) {
  WriteHostFile("here.dat", "h");
  app_->recordingDemo = 1;
  EXPECT_TRUE(AppBaseFileExists(app_, Narrow("here.dat")));
  EXPECT_FALSE(AppBaseFileExists(app_, Narrow("gone.dat")));
  Bits expected = Record(kDemoCommandFileExists, true);
  auto no = Record(kDemoCommandFileExists, false);
  expected.insert(expected.end(), no.begin(), no.end());
  EXPECT_EQ(bits_, expected);

  bits_.clear();
  EXPECT_TRUE(AppBaseEraseFile(app_, Narrow("here.dat")));
  EXPECT_FALSE(std::filesystem::exists(root_ / "user" / "here.dat"));
  EXPECT_FALSE(AppBaseEraseFile(app_, Narrow("here.dat")));
  EXPECT_TRUE(bits_.empty());  // erasing records nothing
}

TEST_F(StoredDataTest, NamesWithoutADeviceAreStoredOnTheTitleDeviceAndReadFromTheGameWhenNotThere) {
  WriteGameFile("both.txt", "game copy");
  WriteHostFile("both.txt", "stored copy");
  WriteGameFile("sub/game only.txt", "game only");
  WriteHostFile("stored only.txt", "stored only");
  GuestPtr<ByteBuffer> buffer = NewBuffer();
  struct Case {
    const char* path;
    const char* read;  // nullptr: not found
  } const reads[] = {
      {"both.txt", "stored copy"},  // the stored copy stands before the game's
      {"sub\\game only.txt", "game only"},
      {"sub/game only.txt", "game only"},
      {"stored only.txt", "stored only"},
      {"game:\\both.txt", "game copy"},  // a device is taken as given
      {"title:\\both.txt", "stored copy"},
      {"game:\\stored only.txt", nullptr},
      {"title:\\sub\\game only.txt", nullptr},
      {"neither.txt", nullptr},
      {"..\\user\\both.txt", nullptr},  // a path that would leave its folder
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(c.path);
    buffers_.SetContent(buffer.address(), "before");
    EXPECT_EQ(Read(c.path, buffer), c.read != nullptr);
    EXPECT_EQ(buffers_.Content(buffer.address()), c.read ? c.read : "before");
    EXPECT_EQ(AppBaseFileExists(app_, Narrow(c.path)) != 0, c.read != nullptr);
  }
  EXPECT_EQ(open_files_, 0);

  // Writing a game file's name stores a copy, which later reads find; erasing it removes only the copy.
  EXPECT_TRUE(Write("sub\\game only.txt", "changed"));
  EXPECT_EQ(ReadHostFile("sub/game only.txt"), "changed");
  EXPECT_TRUE(Read("sub\\game only.txt", buffer));
  EXPECT_EQ(buffers_.Content(buffer.address()), "changed");
  EXPECT_TRUE(AppBaseEraseFile(app_, Narrow("sub\\game only.txt")));
  EXPECT_FALSE(AppBaseEraseFile(app_, Narrow("sub\\game only.txt")));
  EXPECT_FALSE(AppBaseEraseFile(app_, Narrow("game:\\both.txt")));
  EXPECT_TRUE(Read("sub\\game only.txt", buffer));
  EXPECT_EQ(buffers_.Content(buffer.address()), "game only");
  EXPECT_FALSE(Write("..\\escape.txt", "x"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "escape.txt"));
}

TEST_F(StoredDataTest, FileLayerHandsCallsToTheRegistry) {
  WriteGameFile("twelve.bin", "0123456789AB");
  const GuestPtr<RegistryFile> file = FileLayerOpen(rex::stl::CStr(Narrow("game:\\twelve.bin")),
                                                    rex::stl::CStr(Narrow("rb")));
  ASSERT_TRUE(file);
  EXPECT_EQ(FileLayerSeek(file, 0, 2), 0);
  EXPECT_EQ(FileLayerTell(file), 12);
  EXPECT_EQ(FileLayerSeek(file, 1, 0), 0);
  // Whole 4-byte elements: 11 bytes remain, so two elements.
  const GuestPtr<uint8_t> out(rex::crt::OperatorNew(16));
  EXPECT_EQ(FileLayerRead(out, 4, 3, file), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.get()), 8), "12345678");
  EXPECT_EQ(FileLayerClose(file), 0);
  EXPECT_FALSE(FileLayerOpen(rex::stl::CStr(Narrow("game:\\none")),
                             rex::stl::CStr(Narrow("rb"))));
}

TEST_F(StoredDataTest, ModuleEntryOrNothing) {
  struct Case {
    uint32_t module;
    uint32_t entry;
    uint32_t expected_handle;
    uint32_t expected_entry;
    int frees;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},                          // no module
      {0x1000, 0, 0, 0, 1},                     // no entry: unloaded again
      {0x1000, 0x82400000, 0x1000, 0x82400000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module + c.entry);
    ClearCalls();
    std::string looked_up;
    Double(LoadLibraryA, [&](PPCContext&) -> uint64_t { return c.module; });
    Double(GetProcAddress, [&](PPCContext& ctx) -> uint64_t {
      EXPECT_EQ(static_cast<uint32_t>(ctx.r[3]), c.module);
      looked_up = reinterpret_cast<const char*>(rex::GuestToHost(static_cast<uint32_t>(ctx.r[4])));
      return c.entry;
    });
    Double(FreeLibrary);
    GuestPtr<be<uint32_t>> handle(rex::crt::OperatorNew(4));
    *handle = 0xDEAD;
    EXPECT_EQ(AppBaseLoadModuleEntry(app_, rex::stl::CStr(Narrow("module.dll")), handle),
              c.expected_entry);
    EXPECT_EQ(*handle, c.expected_handle);
    EXPECT_EQ(CallCount(FreeLibrary.name()), c.frees);
    if (c.module) {
      EXPECT_EQ(looked_up, data::kModuleEntryName);
    }
  }
}

TEST_F(StoredDataTest, ScopedStreamClosesItsStream) {
  // A real stream on the title device: what is buffered reaches the file when the holder closes it.
  const size_t open_before = rex::crt::OpenStreamCount();
  GuestPtr<rex::crt::Stream> stream =
      rex::crt::CrtFopen(rex::stl::CStr(Narrow("title:\\scoped.txt")), rex::stl::CStr(Narrow("w")));
  ASSERT_TRUE(stream);
  GuestPtr<StlString> text = Narrow("kept");
  EXPECT_EQ(rex::crt::CrtFwrite(rex::stl::CStr(text).address(), 1, 4, stream), 4u);
  GuestPtr<ScopedStream> holder(rex::crt::OperatorNew(sizeof(ScopedStream)));
  ScopedStreamConstruct(holder, stream);
  EXPECT_EQ(rex::crt::OpenStreamCount(), open_before + 1);
  ScopedStreamDestruct(holder);
  EXPECT_EQ(rex::crt::OpenStreamCount(), open_before);
  EXPECT_NE(stream->marker, rex::crt::kStreamMarker);
  EXPECT_EQ(ReadHostFile("scoped.txt"), "kept");
}

}  // namespace
}  // namespace title::app::test
