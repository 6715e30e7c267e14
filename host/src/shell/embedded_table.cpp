/*
 * Looks up a page's files in a built-in table by exact path and hands back each one's Brotli
 * bytes, either decoded or as stored. The table's seed goes into embedded_key_hash, and find takes
 * a bucket from the hash's high half and a slot from its low half mixed with that bucket's
 * displacement, then checks the key itself. get and for_each decode on every call and keep
 * nothing, while stored returns a view into the table's own bytes.
 */
#include "shell/embedded_table.h"

#include <brotli/decode.h>

#include <memory>

namespace shell {

uint64_t embedded_key_hash(std::string_view key, uint64_t seed) {
  // FNV-1a over the key's bytes, with its starting value xored with the table's seed, so the same
  // key and seed always give the same hash.
  uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  // FNV alone mixes the high bits poorly; they choose the bucket.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::optional<std::string> brotli_decompress(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  std::size_t available_in = stream.size();
  const auto* next_in = reinterpret_cast<const uint8_t*>(stream.data());
  for (;;) {
    // With no output buffer given, the decoder holds its output itself and BrotliDecoderTakeOutput
    // below drains it after each step.
    std::size_t available_out = 0;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
    std::size_t size = 0;
    const uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the stream's end mean it is not the one complete stream it should be.
      if (available_in != 0) return std::nullopt;
      return out;
    }
    // All input was handed over at the start, so NEEDS_MORE_INPUT can only mean the stream is cut
    // short, as an empty one is.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or input ended before the last meta-block
  }
}

const EmbeddedFile* EmbeddedTable::find(std::string_view path) const {
  // An empty table has nothing to match, and the modulo steps below need at least one bucket and
  // one slot.
  if (data_.files.empty()) return nullptr;
  const uint64_t h = embedded_key_hash(path, data_.seed);
  // For example, with 8 buckets and a high half of 21, the bucket is 5; with a low half of 14, a
  // displacement of 3 and 10 slots, the slot is (14 ^ 3) % 10 = 3.
  const uint32_t bucket = static_cast<uint32_t>((h >> 32) % data_.displacements.size());
  const uint32_t slot = (static_cast<uint32_t>(h) ^ data_.displacements[bucket]) % static_cast<uint32_t>(data_.slots.size());
  const EmbeddedFile& file = data_.files[data_.slots[slot]];
  // Every path hashes to some slot, so only this comparison tells a miss from a hit.
  return file.key == path ? &file : nullptr;
}

std::optional<std::string> EmbeddedTable::get(std::string_view path) const {
  const EmbeddedFile* file = find(path);
  if (file == nullptr) return std::nullopt;
  return brotli_decompress(file->brotli);
}

std::optional<std::string_view> EmbeddedTable::stored(std::string_view path) const {
  const EmbeddedFile* file = find(path);
  if (file == nullptr) return std::nullopt;
  return file->brotli;
}

std::vector<std::string> EmbeddedTable::script_hashes(std::string_view html_path) const {
  std::vector<std::string> hashes(data_.script_hashes.begin(), data_.script_hashes.end());
  for (const InlineScriptHashes& page : data_.inline_hashes) {
    // A path that names no page gets the table-wide hashes alone.
    if (page.html_key == html_path) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

void EmbeddedTable::for_each(const std::function<void(std::string_view, const std::string&)>& visit) const {
  // A file whose stream fails to decode is visited with an empty string.
  for (const EmbeddedFile& file : data_.files) visit(file.key, brotli_decompress(file.brotli).value_or(std::string()));
}

}  // namespace shell
