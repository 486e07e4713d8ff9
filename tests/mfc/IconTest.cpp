// Icons from .ico data: the image of the asked size, its colours and transparency, and
// refusal of damaged files.
#include <gtest/gtest.h>

#include <QSet>
#include <vector>

#include "Icon.h"
#include "Resources.h"
#include "resource.h"

namespace {

std::span<const unsigned char> MainFrame() {
  const IconResource* r = FwFindIconResource(IDR_MAINFRAME);
  return r ? r->icoFile : std::span<const unsigned char>();
}

TEST(IconTest, TheGroupHoldsA32AndA16ImageOf16Colours) {
  const std::span<const unsigned char> ico = MainFrame();
  ASSERT_FALSE(ico.empty());
  const struct {
    int size;
    QPoint body;
  } images[] = {{32, {7, 20}}, {16, {4, 11}}};
  for (const auto& [size, body] : images) {
    std::optional<QImage> image = FwDecodeIcoImage(ico, size, size);
    ASSERT_TRUE(image) << size;
    EXPECT_EQ(image->size(), QSize(size, size));
    EXPECT_EQ(qAlpha(image->pixel(0, 0)), 0) << "the corner is transparent";
    // The chip's body is navy, its edge black, and the Q white.
    EXPECT_EQ(image->pixel(body), qRgb(0x00, 0x00, 0x80)) << size;
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) colours.insert(image->pixel(x, y));
    EXPECT_LE(colours.size(), 17) << "16 colours and transparency";
  }
  // The directory says 4 bits per pixel, one plane, for both entries.
  ASSERT_GE(ico.size(), 6u + 32u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ico[6 + 16 * i + 2], 16);
    EXPECT_EQ(ico[6 + 16 * i + 4], 1);
    EXPECT_EQ(ico[6 + 16 * i + 6], 4);
  }
}

TEST(IconTest, DamagedFilesAreRefused) {
  const std::span<const unsigned char> ico = MainFrame();
  std::vector<unsigned char> truncated(ico.begin(), ico.begin() + static_cast<std::ptrdiff_t>(ico.size() / 2));
  std::vector<unsigned char> wrongType(ico.begin(), ico.end());
  wrongType[2] = 2;  // a cursor file
  std::vector<unsigned char> hugeOffset(ico.begin(), ico.end());
  hugeOffset[6 + 12] = 0xFF;
  hugeOffset[6 + 15] = 0x7F;
  for (const auto* bytes : {&truncated, &wrongType, &hugeOffset}) {
    EXPECT_FALSE(FwDecodeIcoImage(*bytes, 32, 32));
  }
  EXPECT_FALSE(FwDecodeIcoImage({}, 32, 32));
}

TEST(IconTest, LoadedIconsAreSharedAndMissingOnesNull) {
  HICON first = FwLoadIcon(IDR_MAINFRAME, 32, 32);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(FwLoadIcon(IDR_MAINFRAME, 32, 32), first);
  EXPECT_EQ(first->image.size(), QSize(32, 32));
  EXPECT_EQ(FwLoadIcon(IDR_MAINFRAME, 48, 48)->image.size(), QSize(48, 48)) << "the nearest image, scaled";
  EXPECT_EQ(FwLoadIcon(4711, 32, 32), nullptr);
}

}  // namespace
