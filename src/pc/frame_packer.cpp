#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "pc/palette.h"
#include "pc/png_writer.h"
#include "util/files.h"

// A frame is written for every page that is shown, so its writer is made for
// speed on what the pages are: long runs of one colour index, and rows like
// the ones above them. It makes the image data itself, in one pass over the
// pixels: rows unfiltered (a palette index is predicted no better by its
// neighbour than by itself), one deflate block with the fixed codes, a row
// like the one above as a copy of it, a short run that goes on as one or two
// rows up as a copy from there, and every other run of a colour as the
// colour followed by copies of it at distance 1. zlib's fastest level still
// hashes every byte. Successive frames differ in a few rows: a row is packed
// again only when it or one of the two rows it may copy from has changed.
// The pictures are as exact and about half again as large as zlib's
// smallest, which the shots and other pictures keep.

// The file around the image data is made here too, without libpng, so that
// every build writes frames (the web build has no libpng), byte for byte as
// libpng would write the same chunks.

namespace vesko {

namespace {

// Deflate writes its bits from the least significant end; Huffman codes go
// in from their most significant bit, so they are stored reversed.
unsigned reversed(unsigned code, int bits) {
  unsigned r = 0;
  for (int i = 0; i < bits; ++i) r |= ((code >> i) & 1u) << (bits - 1 - i);
  return r;
}

struct Code {
  std::uint32_t bits;
  int count;
};

// The fixed literal/length code: 0 .. 143 eight bits from 0x30, 144 .. 255
// nine from 0x190, 256 .. 279 seven from 0, 280 .. 287 eight from 0xc0.
Code fixed_symbol(int s) {
  if (s < 144) return {reversed(0x30u + static_cast<unsigned>(s), 8), 8};
  if (s < 256) return {reversed(0x190u + static_cast<unsigned>(s - 144), 9), 9};
  if (s < 280) return {reversed(static_cast<unsigned>(s - 256), 7), 7};
  return {reversed(0xc0u + static_cast<unsigned>(s - 280), 8), 8};
}

struct Tables {
  Code literal[256];
  Code length[259];  // the length 3 .. 258 of a copy: its symbol and extra bits
  Code copy[259];    // a copy of that length at distance 1
  Tables() {
    for (int b = 0; b < 256; ++b) literal[b] = fixed_symbol(b);
    static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (int len = 3; len <= 258; ++len) {
      int k = 28;
      while (base[k] > len) --k;
      const Code sym = fixed_symbol(257 + k);
      length[len] = {sym.bits | static_cast<std::uint32_t>(len - base[k]) << sym.count,
                     sym.count + extra[k]};
      // Then distance code 0 (distance 1): five zero bits.
      copy[len] = {length[len].bits, length[len].count + 5};
    }
  }
};

class BitWriter {
 public:
  // Appends to out, which it keeps somewhat longer than what is written
  // until flush.
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), size_(out.size()) {}
  void put(std::uint32_t bits, int count) {
    acc_ |= static_cast<std::uint64_t>(bits) << used_;
    used_ += count;
    if (used_ >= 32) {
      if (size_ + 4 > out_.size()) out_.resize(out_.size() * 2 + 64);
      std::uint8_t* p = out_.data() + size_;
      for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(acc_ >> (8 * i));
      size_ += 4;
      acc_ >>= 32;
      used_ -= 32;
    }
  }
  // The first count bits of what another writer wrote into bytes.
  void append(const std::uint8_t* bytes, std::size_t count) {
    for (; count >= 32; count -= 32, bytes += 4)
      put(static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
              static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24,
          32);
    for (; count > 0; ++bytes) {
      const int n = count < 8 ? static_cast<int>(count) : 8;
      put(*bytes & ((1u << n) - 1), n);
      count -= static_cast<std::size_t>(n);
    }
  }
  // Bits written since the writer was made on an empty vector.
  std::size_t bits() const { return size_ * 8 + static_cast<std::size_t>(used_); }
  // Writes the last bits, the last byte filled up with zeros, and cuts out
  // to what was written.
  void flush() {
    out_.resize(size_);
    for (; used_ > 0; used_ -= 8, acc_ >>= 8) out_.push_back(static_cast<std::uint8_t>(acc_));
    used_ = 0;
    size_ = out_.size();
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t size_;  // bytes of out_ written
  std::uint64_t acc_ = 0;
  int used_ = 0;
};

// Length of the run of one colour index (a pixel's low four bits) from
// row[at], up to end.
std::size_t run_length(const std::uint8_t* row, std::size_t at, std::size_t end) {
  constexpr std::uint64_t low4 = 0x0f0f0f0f0f0f0f0full;
  const std::uint64_t b8 = 0x0101010101010101ull * (row[at] & 0x0f);
  std::size_t i = at + 1;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, row + i, 8);
    const std::uint64_t diff = (w & low4) ^ b8;
    if (diff != 0) return i + static_cast<std::size_t>(__builtin_ctzll(diff) / 8) - at;
  }
  while (i < end && (row[i] & 0x0f) == (row[at] & 0x0f)) ++i;
  return i - at;
}

// A distance of 1 .. 32768 under the fixed codes: five bits of its code,
// then its extra bits.
Code fixed_distance(std::uint32_t d) {
  static const std::uint32_t base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                         33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
  int k = 29;
  while (base[k] > d) --k;
  const int extra = k < 4 ? 0 : k / 2 - 1;
  return {reversed(static_cast<unsigned>(k), 5) | (d - base[k]) << 5, 5 + extra};
}

// How many pixels from row[at] on, up to end, have the colour indices of the
// same pixels of other.
std::size_t match_length(const std::uint8_t* row, const std::uint8_t* other, std::size_t at,
                         std::size_t end) {
  constexpr std::uint64_t low4 = 0x0f0f0f0f0f0f0f0full;
  std::size_t i = at;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, row + i, 8);
    std::memcpy(&b, other + i, 8);
    const std::uint64_t diff = (a ^ b) & low4;
    if (diff != 0) return i + static_cast<std::size_t>(__builtin_ctzll(diff) / 8) - at;
  }
  while (i < end && ((row[i] ^ other[i]) & 0x0f) == 0) ++i;
  return i - at;
}

// Adler-32 of the image data, taken a run at a time: n bytes of value x add
// n x to the first sum and n a + x n (n + 1) / 2 to the second. The sums are
// reduced after every 4096 bytes or so, well before 64 bits could overflow.
struct Adler {
  static constexpr std::uint64_t mod = 65521;
  std::uint64_t a, b = 0, since = 0;
  explicit Adler(std::uint64_t first = 1) : a(first) {}
  void add(std::uint64_t x, std::uint64_t n) {
    if (n > 4096) {
      reduce();
      b = (b + n % mod * a + x * (n * (n + 1) / 2 % mod)) % mod;
      a = (a + n % mod * x) % mod;
      return;
    }
    b += n * a + x * (n * (n + 1) / 2);
    a += n * x;
    since += n;
    if (since >= 4096) reduce();
  }
  void reduce() {
    a %= mod;
    b %= mod;
    since = 0;
  }
  // n colour indices one by one.
  void add_pixels(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      reduce();
      const std::size_t k = n < 4096 ? n : 4096;
      std::uint64_t sa = a, sb = b;
      for (std::size_t i = 0; i < k; ++i) {
        sa += p[i] & 0x0f;
        sb += sa;
      }
      a = sa, b = sb;
      p += k;
      n -= k;
    }
  }
  // Then the n bytes whose sums, begun from 0, are part (reduced).
  void append(const Adler& part, std::uint64_t n) {
    reduce();
    b = (b + n % mod * a + part.b) % mod;
    a = (a + part.a) % mod;
  }
  std::uint32_t value() const { return static_cast<std::uint32_t>(b << 16 | a); }
};

// One row of the image data into w: the filter byte 0 (none), then the
// row's runs; a row the same as the one above (sky, sea, the insides of the
// panel's boxes) is a copy of that one. What is written depends on this row
// and the two above it only, which is what lets a frame take a row's bits
// from the previous frame. sums gets the row's Adler-32 sums, begun from 0,
// except for a copy of the row above (the return is true): its sums are that
// row's.
bool pack_row(const std::uint8_t* pixels, std::size_t width, std::size_t y, BitWriter& w,
              Adler& sums) {
  static const Tables t;
  const std::size_t stride = width + 1;  // a row of the data, its filter byte included
  const bool row_copies = stride >= 3 && stride <= 32768;
  const std::uint8_t* row = pixels + y * width;
  sums = Adler(0);
  if (y > 0 && row_copies && std::memcmp(row, row - width, width) == 0) {
    const Code row_distance = fixed_distance(static_cast<std::uint32_t>(stride));
    for (std::size_t rest = stride; rest > 0;) {
      std::size_t len = rest < 258 ? rest : 258;
      if (rest - len > 0 && rest - len < 3) len = rest - 3;
      w.put(t.length[len].bits, t.length[len].count);
      w.put(row_distance.bits, row_distance.count);
      rest -= len;
    }
    return true;
  }
  w.put(t.literal[0].bits, t.literal[0].count);
  sums.add(0, 1);
  for (std::size_t at = 0; at < width;) {
    const std::size_t run = run_length(row, at, width);
    if (run < 8 && y > 0 && row_copies) {
      // A short run, as in a hatch or a text: the same pixels one or two
      // rows up (the hatch repeats every second row) may go on longer.
      std::size_t best = 0, distance = 0;
      for (std::size_t up = 1; up <= 2 && up <= y && up * stride <= 32768; ++up) {
        const std::size_t len = match_length(row, row - up * width, at, width);
        if (len > best) best = len, distance = up * stride;
      }
      if (best >= 16) {
        const Code dist = fixed_distance(static_cast<std::uint32_t>(distance));
        for (std::size_t rest = best; rest > 0;) {
          std::size_t len = rest < 258 ? rest : 258;
          if (rest - len > 0 && rest - len < 3) len = rest - 3;
          w.put(t.length[len].bits, t.length[len].count);
          w.put(dist.bits, dist.count);
          rest -= len;
        }
        sums.add_pixels(row + at, best);
        at += best;
        continue;
      }
    }
    const std::uint8_t x = row[at] & 0x0f;
    const Code& lit = t.literal[x];
    w.put(lit.bits, lit.count);
    std::size_t rest = run - 1;
    while (rest >= 3) {
      std::size_t len = rest < 258 ? rest : 258;
      if (rest - len > 0 && rest - len < 3) len = rest - 3;  // leave a copy's worth, not one or two
      w.put(t.copy[len].bits, t.copy[len].count);
      rest -= len;
    }
    for (; rest > 0; --rest) w.put(lit.bits, lit.count);
    sums.add(x, run);
    at += run;
  }
  sums.reduce();
  return false;
}

std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return crc;
}

void put_be32(std::string& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>(v >> (8 * i));
}

void put_chunk(std::string& out, const char* name, const std::uint8_t* data, std::size_t size) {
  put_be32(out, static_cast<std::uint32_t>(size));
  const std::size_t at = out.size();
  out.append(name, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  const auto* typed = reinterpret_cast<const std::uint8_t*>(out.data() + at);
  put_be32(out, crc32_of(typed, size + 4, 0xffffffffu) ^ 0xffffffffu);
}

// The signature, the header of an 8-bit palette picture with the 16 colours
// in their numbered order, the palette, the image data and the end.
std::string palette_png(int width, int height, const std::vector<std::uint8_t>& idat) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::uint8_t header[13] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
    header[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 8;   // bits a pixel
  header[9] = 3;   // palette colour
  put_chunk(out, "IHDR", header, sizeof header);
  std::uint8_t palette[16 * 3];
  for (int i = 0; i < 16; ++i) {
    palette[3 * i] = static_cast<std::uint8_t>(ega_palette[static_cast<std::size_t>(i)] >> 16);
    palette[3 * i + 1] = static_cast<std::uint8_t>(ega_palette[static_cast<std::size_t>(i)] >> 8);
    palette[3 * i + 2] = static_cast<std::uint8_t>(ega_palette[static_cast<std::size_t>(i)]);
  }
  put_chunk(out, "PLTE", palette, sizeof palette);
  put_chunk(out, "IDAT", idat.data(), idat.size());
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

bool write_png_fast(const std::string& path, const std::uint8_t* pixels, int width, int height,
                    std::string& error) {
  return FramePacker().write(path, pixels, width, height, error);
}

bool FramePacker::write(const std::string& path, const std::uint8_t* pixels, int width, int height,
                        std::string& error) {
  if (width <= 0 || height <= 0) {
    error = path + ": no picture to write";
    return false;
  }
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const bool same_size = width == width_ && height == height_;
  if (!same_size) {
    width_ = width, height_ = height;
    last_.assign(w * h, 0);
    rows_.assign(h, {});
    bits_.assign(h, 0);
    sums_.assign(h, 0);
    changed_.assign(h, 1);
  } else {
    for (std::size_t y = 0; y < h; ++y)
      changed_[y] = std::memcmp(pixels + y * w, last_.data() + y * w, w) != 0;
  }
  std::vector<std::uint8_t>& idat = idat_;
  idat.clear();
  idat.push_back(0x78);  // deflate, 32 KiB window
  idat.push_back(0x01);  // (0x78 << 8 | 0x01) is a multiple of 31, as the header must be
  {
    // One final block with the fixed codes, then the Adler-32 of the data.
    BitWriter out(idat);
    out.put(1, 1);  // the final block
    out.put(1, 2);  // with the fixed codes
    Adler adler;
    for (std::size_t y = 0; y < h; ++y) {
      // A row is packed from itself and the two above it: when none of them
      // changed, its bits and sums are the previous frame's.
      if (changed_[y] || (y >= 1 && changed_[y - 1]) || (y >= 2 && changed_[y - 2])) {
        rows_[y].clear();
        BitWriter row(rows_[y]);
        Adler sums(0);
        const bool copy = pack_row(pixels, w, y, row, sums);
        bits_[y] = row.bits();
        row.flush();
        sums_[y] = copy ? sums_[y - 1] : sums.value();
      }
      out.append(rows_[y].data(), bits_[y]);
      Adler part(0);
      part.a = sums_[y] & 0xffff;
      part.b = sums_[y] >> 16;
      adler.append(part, w + 1);
    }
    adler.reduce();
    const Code end = fixed_symbol(256);
    out.put(end.bits, end.count);
    out.flush();
    const std::uint32_t sum = adler.value();
    for (int i = 3; i >= 0; --i) idat.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
  }
  for (std::size_t y = 0; y < h; ++y)
    if (changed_[y]) std::memcpy(last_.data() + y * w, pixels + y * w, w);

  return write_whole_file(path, palette_png(width, height, idat), error);
}

}  // namespace vesko
