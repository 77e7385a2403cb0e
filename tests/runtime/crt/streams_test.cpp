// Streams over the virtual file system: a font's widths file read with formatted scans, text mode,
// writing, seeking, lines, and refused calls.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "crt_test.h"
#include "rex/crt/streams.h"
#include "rex/kernel/vfs.h"

namespace rex::crt::test {
namespace {

namespace fs = std::filesystem;

class StreamsTest : public CrtTest {
 protected:
  void SetUp() override {
    CrtTest::SetUp();
    char pattern[] = "/tmp/vesk-streams-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "game");
    fs::create_directories(root_ / "save");
    ASSERT_TRUE(kernel::VirtualFileSystem::Get().Mount("game", root_ / "game", false));
    ASSERT_TRUE(kernel::VirtualFileSystem::Get().Mount("save", root_ / "save", true));
  }
  void TearDown() override {
    EXPECT_EQ(OpenStreamCount(), 0u);
    kernel::VirtualFileSystem::Get().Reset();
    CrtTest::TearDown();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void WriteHost(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  fs::path root_;
};

TEST_F(StreamsTest, WidthsFileThroughFormattedScans) {
  // Header (space width, ascent), then records of one character and a width, as a strip font has them.
  WriteHost(root_ / "game" / "font.txt", "4 11\r\na 5\r\nb 7\r\n\xE9 3\r\na 6\r\n");
  GuestPtr<Stream> stream = CrtFopen(Text("game:\\font.txt"), Text("r"));
  ASSERT_TRUE(stream);
  uint32_t out = Alloc(16);
  ListArgs header({GuestPtr<int32_t>(out), GuestPtr<int32_t>(out + 4)});
  EXPECT_EQ(StreamScan(stream, Text("%d %d"), header), 2);
  EXPECT_EQ(Load<int32_t>(out), 4);
  EXPECT_EQ(Load<int32_t>(out + 4), 11);
  std::vector<std::pair<uint8_t, int32_t>> records;
  GuestPtr<char> record_format = Text("%1s %d");
  while (!CrtFeof(stream)) {
    Store<uint16_t>(out + 8, 0);
    Store<int32_t>(out + 12, 0);
    ListArgs record({GuestPtr<char>(out + 8), GuestPtr<int32_t>(out + 12)});
    StreamScan(stream, record_format, record);
    if (Load<uint8_t>(out + 8) == 0) break;
    EXPECT_EQ(Load<uint8_t>(out + 9), 0);  // the one-character text's terminator
    records.emplace_back(Load<uint8_t>(out + 8), Load<int32_t>(out + 12));
  }
  EXPECT_EQ(records, (std::vector<std::pair<uint8_t, int32_t>>{{'a', 5}, {'b', 7}, {0xE9, 3}, {'a', 6}}));
  EXPECT_NE(CrtFeof(stream), 0);
  EXPECT_EQ(CrtFclose(stream), 0);

  // The same through the table entry at its fixed address, destinations as variadic positions.
  stream = CrtFopen(Text("game:\\font.txt"), Text("rt"));
  ctx_.r[3] = stream.address();
  ctx_.r[4] = Text("%d %d").address();
  ctx_.r[5] = out;
  ctx_.r[6] = out + 4;
  CrtFscanfEntry.entry(ctx_, base_);
  EXPECT_EQ(ctx_.r[3], 2u);
  EXPECT_EQ(Load<int32_t>(out + 4), 11);
  EXPECT_EQ(CrtFclose(stream), 0);

  // An empty file: the scans give -1 and change nothing; the end is reached.
  WriteHost(root_ / "game" / "empty.txt", "");
  stream = CrtFopen(Text("game:\\empty.txt"), Text("r"));
  Store<int32_t>(out, 99);
  ListArgs again({GuestPtr<int32_t>(out), GuestPtr<int32_t>(out + 4)});
  EXPECT_EQ(StreamScan(stream, Text("%d %d"), again), -1);
  EXPECT_EQ(Load<int32_t>(out), 99);
  EXPECT_NE(CrtFeof(stream), 0);
  EXPECT_EQ(CrtFclose(stream), 0);
}

TEST_F(StreamsTest, WritesReadsSeeksAndLines) {
  GuestPtr<Stream> stream = CrtFopen(Text("save:\\log.txt"), Text("w+"));
  ASSERT_TRUE(stream);
  ListArgs args({int32_t(1), Text("two")});
  EXPECT_EQ(StreamPrintf(stream, Text("line %d\r\n%s\n"), args), 12);
  uint32_t bytes = Alloc(8);
  std::memcpy(GuestToHost<char>(bytes), "tail", 4);
  EXPECT_EQ(CrtFwrite(bytes, 2, 2, stream), 2u);
  EXPECT_EQ(CrtFtell(stream), 16);
  EXPECT_EQ(CrtFseek(stream, 0, kSeekSet), 0);
  GuestPtr<char> line(Alloc(32));
  EXPECT_EQ(CrtFgets(line, 32, stream), line);
  EXPECT_STREQ(line.get(), "line 1\n");  // text mode: CR LF reads as LF
  EXPECT_EQ(CrtFgets(line, 3, stream), line);
  EXPECT_STREQ(line.get(), "tw");
  EXPECT_EQ(CrtFgets(line, 32, stream), line);
  EXPECT_STREQ(line.get(), "o\n");
  EXPECT_EQ(CrtFread(bytes, 1, 8, stream), 4u);
  EXPECT_EQ(std::string(GuestToHost<char>(bytes), 4), "tail");
  EXPECT_EQ(CrtFgets(line, 32, stream), GuestPtr<char>(nullptr));
  EXPECT_NE(CrtFeof(stream), 0);
  EXPECT_EQ(CrtFseek(stream, -4, kSeekEnd), 0);
  EXPECT_EQ(CrtFeof(stream), 0);
  EXPECT_EQ(CrtFtell(stream), 12);
  EXPECT_EQ(CrtFseek(stream, -20, kSeekCur), -1);
  EXPECT_EQ(CrtFclose(stream), 0);
  EXPECT_EQ(ReadHost(root_ / "save" / "log.txt"), "line 1\r\ntwo\ntail");

  // Binary mode keeps CR; append mode writes at the end.
  stream = CrtFopen(Text("save:\\log.txt"), Text("a+b"));
  EXPECT_EQ(CrtFwrite(bytes, 1, 1, stream), 1u);
  EXPECT_EQ(CrtFseek(stream, 0, kSeekSet), 0);
  EXPECT_EQ(CrtFgets(line, 32, stream), line);
  EXPECT_STREQ(line.get(), "line 1\r\n");
  EXPECT_EQ(CrtFflush(stream), 0);
  EXPECT_EQ(CrtFclose(stream), 0);
  EXPECT_EQ(ReadHost(root_ / "save" / "log.txt"), "line 1\r\ntwo\ntailt");
}

TEST_F(StreamsTest, RefusesBadModesPathsAndClosedStreams) {
  WriteHost(root_ / "game" / "data.txt", "1");
  EXPECT_FALSE(CrtFopen(Text("game:\\missing.txt"), Text("r")));
  EXPECT_FALSE(CrtFopen(Text("game:\\..\\save\\x"), Text("r")));     // outside its device
  EXPECT_FALSE(CrtFopen(Text("/etc/passwd"), Text("r")));
  EXPECT_FALSE(CrtFopen(Text("game:\\data.txt"), Text("x")));         // no such mode
  EXPECT_FALSE(CrtFopen(Text("game:\\data.txt"), Text("w")));         // a read-only device
  EXPECT_TRUE(Logged("stream open failed"));
  EXPECT_TRUE(Logged("stream open refused"));

  GuestPtr<Stream> stream = CrtFopen(Text("game:\\data.txt"), Text("r"));
  ASSERT_TRUE(stream);
  EXPECT_EQ(CrtFclose(stream), 0);
  // Closed (its record freed) or never opened: refused, logged, at the end.
  uint32_t out = Alloc(8);
  for (GuestPtr<Stream> bad : {stream, GuestPtr<Stream>(nullptr), GuestPtr<Stream>(out)}) {
    EXPECT_EQ(CrtFclose(bad), -1);
    EXPECT_NE(CrtFeof(bad), 0);
    EXPECT_EQ(CrtFread(out, 1, 4, bad), 0u);
    EXPECT_EQ(CrtFtell(bad), -1);
    EXPECT_EQ(CrtFscanf(bad, Text("%d")), -1);
  }
  EXPECT_TRUE(Logged("is not an open stream"));
}

}  // namespace
}  // namespace rex::crt::test
