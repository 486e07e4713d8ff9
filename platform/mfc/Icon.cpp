/*
 * Turns .ico data from the resource module into Qt images and shared icon handles. FwLoadIcon
 * looks in its cache first, then has the directory read, the entry nearest in size decoded and the
 * result scaled and stored. Entries are decoded as PNG or as a bitmap, depending on their first
 * bytes. Data that fails a check gives an empty result.
 */
#include "Icon.h"

#include <QApplication>
#include <QStyle>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "Resources.h"

namespace {

// Little-endian whatever the host: bytes 28 00 (hex) give 40. There is no bounds check, so callers
// test the length first.
std::uint32_t Le16(std::span<const unsigned char> d, std::size_t at) { return d[at] | (d[at + 1] << 8); }
std::uint32_t Le32(std::span<const unsigned char> d, std::size_t at) { return Le16(d, at) | (Le16(d, at + 2) << 16); }

// data is a view into the file's bytes, which must outlive the entry.
struct IcoEntry {
  int width;
  int height;
  std::span<const unsigned char> data;
};

// A six-byte header, then 16 bytes per image. One entry out of bounds makes the whole list empty.
std::vector<IcoEntry> ReadDirectory(std::span<const unsigned char> ico) {
  std::vector<IcoEntry> entries;
  if (ico.size() < 6 || Le16(ico, 0) != 0 || Le16(ico, 2) != 1) return entries;
  const std::size_t count = Le16(ico, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * i;
    if (at + 16 > ico.size()) return {};
    const std::size_t size = Le32(ico, at + 8);
    const std::size_t offset = Le32(ico, at + 12);
    // Subtracting avoids a sum that could wrap; offset is tested first, so the difference cannot.
    // With 1000 bytes and offset 900, a size of 101 fails.
    if (offset > ico.size() || size > ico.size() - offset) return {};
    // A byte of 0 stands for 256 pixels.
    entries.push_back({ico[at] ? ico[at] : 256, ico[at + 1] ? ico[at + 1] : 256, ico.subspan(offset, size)});
  }
  return entries;
}

// A device-independent bitmap of twice the icon's height: the colour rows, then the AND
// mask, both bottom up, each row padded to four bytes.
std::optional<QImage> DecodeDib(std::span<const unsigned char> d) {
  if (d.size() < 40 || Le32(d, 0) < 40) return std::nullopt;
  const std::size_t headerSize = Le32(d, 0);
  const int width = static_cast<std::int32_t>(Le32(d, 4));
  // A stored height of 64 means a 32-pixel icon. Negative heights are refused below.
  const int height = static_cast<std::int32_t>(Le32(d, 8)) / 2;
  const int bits = static_cast<int>(Le16(d, 14));
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || Le32(d, 16) != 0) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 32) return std::nullopt;
  // A count of 0 means a full palette, 16 colours at 4 bits.
  const std::size_t colours = bits <= 8 ? (Le32(d, 32) ? Le32(d, 32) : (1u << bits)) : 0;
  if (colours > 256) return std::nullopt;
  const std::size_t paletteAt = headerSize;
  const std::size_t pixelsAt = paletteAt + 4 * colours;
  // For 20 pixels at 4 bits, (80 + 31) / 32 * 4 = 12 bytes; the mask row takes 4.
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  const std::size_t maskAt = pixelsAt + stride * height;
  // The mask comes last, so this one test covers the palette and pixel reads too.
  if (maskAt + maskStride * height > d.size()) return std::nullopt;

  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = pixelsAt + stride * (height - 1 - y);
    const std::size_t maskRow = maskAt + maskStride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      QRgb rgb;
      if (bits == 32) {
        const std::size_t p = row + 4 * x;
        rgb = qRgba(d[p + 2], d[p + 1], d[p], d[p + 3]);
      } else {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        // The leftmost pixel sits in the high bits: at 4 bits, x = 3 gives bit 12, so byte 1
        // shifted by 0, its low half.
        const unsigned index = (d[row + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // A palette may be shorter than the depth allows; an index beyond it would read pixel data
        // as a colour.
        if (index >= colours) return std::nullopt;
        const std::size_t p = paletteAt + 4 * index;
        rgb = qRgb(d[p + 2], d[p + 1], d[p]);
      }
      const bool transparent = (d[maskRow + x / 8] >> (7 - x % 8)) & 1;
      // The mask overrides any alpha the pixel has.
      image.setPixel(x, y, transparent ? qRgba(0, 0, 0, 0) : rgb);
    }
  }
  return image;
}

std::optional<QImage> DecodeEntry(const IcoEntry& entry) {
  static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G'};
  if (entry.data.size() >= 4 && std::equal(kPng, kPng + 4, entry.data.begin())) {
    QImage image;
    if (!image.loadFromData(entry.data.data(), static_cast<int>(entry.data.size()), "PNG")) return std::nullopt;
    return image;
  }
  return DecodeDib(entry.data);
}

}  // namespace

std::optional<QImage> FwDecodeIcoImage(std::span<const unsigned char> ico, int cx, int cy) {
  const std::vector<IcoEntry> entries = ReadDirectory(ico);
  const IcoEntry* best = nullptr;
  for (const IcoEntry& e : entries) {
    // The strict comparison keeps the earlier entry on a tie: for 32 x 32, entries of 16 and 48
    // are both 32 away, so the first listed wins.
    if (!best ||
        std::abs(e.width - cx) + std::abs(e.height - cy) < std::abs(best->width - cx) + std::abs(best->height - cy)) {
      best = &e;
    }
  }
  if (!best) return std::nullopt;
  std::optional<QImage> image = DecodeEntry(*best);
  if (image && image->size() != QSize(cx, cy)) {
    *image = image->scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

QIcon FwDecodeIcoFile(std::span<const unsigned char> ico) {
  QIcon icon;
  for (const IcoEntry& e : ReadDirectory(ico)) {
    // Entries that cannot be decoded are skipped, so the icon may end up empty.
    if (std::optional<QImage> image = DecodeEntry(e)) icon.addPixmap(QPixmap::fromImage(*image));
  }
  return icon;
}

HICON FwLoadIcon(UINT id, int cx, int cy) {
  // Loaded once per group and size and kept for the whole run: icons are shared.
  static std::map<std::tuple<UINT, int, int>, std::unique_ptr<FwIcon>> loaded;
  // Size is part of the key, so one id at two sizes gives two handles. Failed loads are not
  // remembered.
  const auto key = std::make_tuple(id, cx, cy);
  if (auto it = loaded.find(key); it != loaded.end()) return it->second.get();
  const IconResource* resource = FwFindIconResource(id);
  if (!resource) return nullptr;
  std::optional<QImage> image = FwDecodeIcoImage(resource->icoFile, cx, cy);
  if (!image) return nullptr;
  auto icon = std::make_unique<FwIcon>(FwIcon{*image, FwDecodeIcoFile(resource->icoFile)});
  return loaded.emplace(key, std::move(icon)).first->second.get();
}

// Width and height share one style metric; an unknown index gives 0.
int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
      return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
    case SM_CXSMICON:
    case SM_CYSMICON:
      return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    default:
      return 0;
  }
}
