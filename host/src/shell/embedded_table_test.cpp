/*
 * Checks the page table against the folders it was built from, along with its exact-key lookup,
 * its script hashes and the Brotli decoder. files_under keys each file on disk the way the table
 * keys it, so the two can be compared whole. A BitWriter writes a stored-form stream by hand, and
 * first_block_uncompressed and window_is_22_bits read its header back bit by bit.
 */
#include "shell/embedded_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace shell {

const EmbeddedTableData& fixture_page();
const EmbeddedTableData& built_page();

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file under the folder, keyed as the table keys it.
std::map<std::string, std::string> files_under(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Keys are the path from the folder with a leading slash and '/' separators, so
    // assets/sub/x.txt becomes /assets/sub/x.txt.
    if (entry.is_regular_file()) files["/" + fs::relative(entry.path(), root).generic_string()] = read_bytes(entry.path());
  }
  return files;
}

// Whether a stream declares a 22-bit window: the first bit set, then 5 in the next three.
bool window_is_22_bits(std::string_view stream) {
  return !stream.empty() && (static_cast<unsigned char>(stream[0]) & 0xF) == 0xB;
}

// Whether a stream is the stored form: its first meta-block is uncompressed (bits after the
// 22-bit window code: ISLAST, MNIBBLES, MLEN-1, ISUNCOMPRESSED; for up to 64 KiB).
bool first_block_uncompressed(std::string_view stream) {
  uint32_t bits = 0;
  // The first three bytes, read little-endian, give bits 0 to 23: bit 4 is ISLAST, bits 5 and 6
  // are MNIBBLES (0 means four nibbles), bits 7 to 22 hold MLEN-1 and bit 23 is ISUNCOMPRESSED.
  for (int i = 0; i < 3; ++i) bits |= static_cast<uint32_t>(static_cast<unsigned char>(stream[i])) << (8 * i);
  return (bits & 0xF) == 0xB && ((bits >> 4) & 1) == 0 && ((bits >> 5) & 3) == 0 && ((bits >> 23) & 1) == 1;
}

// Checks the whole table against the folder it was made from.
void expect_table_matches(const EmbeddedTable& table, const fs::path& folder) {
  const std::map<std::string, std::string> files = files_under(folder);
  EXPECT_EQ(table.size(), files.size());
  for (const auto& [key, bytes] : files) {
    std::optional<std::string> got = table.get(key);
    ASSERT_TRUE(got.has_value()) << key;
    // Compared whole but reported by size: the bytes are binary and large.
    EXPECT_TRUE(*got == bytes) << key << ": " << got->size() << " bytes decompressed, " << bytes.size() << " on disk";
    // Every stored stream, compressed or not, must declare the 22-bit window.
    EXPECT_TRUE(window_is_22_bits(*table.stored(key))) << key;
  }
  std::size_t visited = 0;
  table.for_each([&](std::string_view key, const std::string& bytes) {
    ++visited;
    auto it = files.find(std::string(key));
    ASSERT_NE(it, files.end()) << key;
    EXPECT_TRUE(bytes == it->second) << key;
  });
  // Counting the visits proves that for_each reaches every file, beyond the entry count that size
  // reports.
  EXPECT_EQ(visited, files.size());
}

TEST(EmbeddedTable, EveryFixtureFileDecompressesToItsBytes) {
  expect_table_matches(EmbeddedTable(fixture_page()), PAGE_FIXTURE_DIR);
}

TEST(EmbeddedTable, EveryBuiltPageFileDecompressesToItsBytes) {
  const EmbeddedTable table(built_page());
  expect_table_matches(table, BUILT_PAGE_DIR);
  std::size_t scripts = 0;
  for (const auto& [key, bytes] : files_under(BUILT_PAGE_DIR)) scripts += key.ends_with(".js");
  // index.html must get exactly one hash per .js file, and so no inline one on top.
  EXPECT_EQ(table.script_hashes("/index.html").size(), scripts);
}

TEST(EmbeddedTable, OnlyExactKeysAreFound) {
  const EmbeddedTable table(fixture_page());
  for (std::string_view key : {"/index.html", "/assets/Beta-Zz2.js", "/assets/empty.txt",
                               "/assets/sub/deep/a\xC3\xA7\xC3\xA3o.txt"}) {
    EXPECT_TRUE(table.get(key).has_value()) << key;
  }
  // Nothing is normalized: case, a missing or extra slash, a trailing space, a dot segment, a
  // folder prefix and an ASCII spelling of a non-ASCII name all miss.
  for (std::string_view miss : {"index.html", "/", "", "/assets/", "/assets", "/INDEX.html", "/Index.html",
                                "/assets/beta-Zz2.js", "/index.html/", "/index.html ", "/./index.html",
                                "/assets/sub/deep/acao.txt", "/assets/sub"}) {
    EXPECT_FALSE(table.get(miss).has_value()) << miss;
  }
}

TEST(EmbeddedTable, StoresIncompressibleFilesAsOneUncompressedBlock) {
  const EmbeddedTable table(fixture_page());
  const std::string noise = read_bytes(fs::path(PAGE_FIXTURE_DIR) / "assets/noise-Nn6.png");
  const std::string_view stored = *table.stored("/assets/noise-Nn6.png");
  EXPECT_TRUE(first_block_uncompressed(stored));
  // Four bytes over the file: three of header (4 window bits, ISLAST, two MNIBBLES bits, 16 bits
  // of MLEN-1, ISUNCOMPRESSED) and one byte holding the closing ISLAST and ISLASTEMPTY.
  EXPECT_EQ(stored.size(), noise.size() + 4);
  const std::string_view style = *table.stored("/assets/style-Ss5.css");
  EXPECT_FALSE(first_block_uncompressed(style));
  // A compressible file must come out shorter than it is on disk.
  EXPECT_LT(style.size(), read_bytes(fs::path(PAGE_FIXTURE_DIR) / "assets/style-Ss5.css").size());
}

TEST(EmbeddedTable, ScriptHashesComeInCaseInsensitiveKeyOrderThenThePageInlineOnes) {
  std::vector<std::string> expected;
  std::ifstream in(PAGE_FIXTURE_HASHES);
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  ASSERT_EQ(expected.size(), 5u);
  // The last line is the inline hash of index.html; the other lines come from the files and are
  // given to any page.
  const std::vector<std::string> files_only(expected.begin(), expected.end() - 1);

  const EmbeddedTable table(fixture_page());
  EXPECT_EQ(table.script_hashes("/index.html"), expected);
  EXPECT_EQ(table.script_hashes("/assets/style-Ss5.css"), files_only);
  EXPECT_EQ(table.script_hashes("/missing.html"), files_only);
}

// Brotli streams written bit by bit, least significant bit first, as RFC 7932 orders them.
class BitWriter {
 public:
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      // Bits fill each byte from its lowest bit; a new zero byte starts whenever the previous one
      // is full or align has reset used_.
      bytes_.back() = static_cast<char>(bytes_.back() | (((value >> i) & 1) << used_));
      used_ = (used_ + 1) % 8;
    }
  }
  // The unused bits of the current byte stay zero as padding.
  void align() { used_ = 0; }
  void raw(std::string_view data) {
    align();
    bytes_ += data;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 0;
};

// The stored form: a 22-bit window, one uncompressed meta-block, then an empty last meta-block.
std::string uncompressed_stream(std::string_view data) {
  BitWriter w;
  w.put(1, 1);  // window bits 17 + 5
  w.put(5, 3);
  w.put(0, 1);  // ISLAST
  w.put(0, 2);  // four length nibbles
  // data must be 1 to 65536 bytes long, since MLEN-1 fills the 16 bits of four nibbles.
  w.put(static_cast<uint32_t>(data.size() - 1), 16);
  w.put(1, 1);  // ISUNCOMPRESSED
  // raw aligns first, so the data starts on a byte boundary and the closing bits begin a fresh
  // byte.
  w.raw(data);
  w.put(1, 1);  // ISLAST
  w.put(1, 1);  // ISLASTEMPTY
  return w.bytes();
}

TEST(BrotliDecompress, DecodesBothFormsAndRefusesBrokenStreams) {
  const std::string data = "\x89PNG\r\n\x1a\n tank pixels \0\xff";
  const std::string stored = uncompressed_stream(data);
  ASSERT_EQ(stored.size(), data.size() + 4);
  EXPECT_TRUE(first_block_uncompressed(stored));
  EXPECT_EQ(brotli_decompress(stored), data);

  const EmbeddedTable table(fixture_page());
  const std::string_view compressed = *table.stored("/assets/main-Mm4.js");
  EXPECT_EQ(brotli_decompress(compressed), read_bytes(fs::path(PAGE_FIXTURE_DIR) / "assets/main-Mm4.js"));

  // Cutting off one byte loses the closing bits, an added NUL is a byte after the stream's end,
  // half a compressed stream ends early, and an empty input has no header at all.
  for (const std::string& broken : {stored.substr(0, stored.size() - 1), stored + '\0',
                                    std::string(compressed.substr(0, compressed.size() / 2)), std::string(),
                                    std::string("\xff\xff\xff\xff", 4)}) {
    EXPECT_FALSE(brotli_decompress(broken).has_value()) << broken.size() << " bytes";
  }
}

}  // namespace
}  // namespace shell
