// Report descriptors: top-level usages and output report lengths.
#include <gtest/gtest.h>

#include <vector>

#include "platform/hid_descriptor.h"

namespace rodent {
namespace {

// Vendor collection 0xFF01/0x10 with a 64-byte input and a 64-byte output report.
const std::vector<uint8_t> kVendor64 = {
    0x06, 0x01, 0xFF,  // Usage Page (0xFF01)
    0x09, 0x10,        // Usage (0x10)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x02,        //   Usage (2)
    0x91, 0x02,        //   Output
    0xC0,              // End Collection
};

// A boot mouse (0x0001/0x0002) with a nested physical collection, then a
// second top-level collection 0x0001/0x0000 with a numbered 32-byte output.
const std::vector<uint8_t> kMouseAndReceiver = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,  // Generic Desktop / Mouse / Application
    0x09, 0x01, 0xA1, 0x00,              //   Pointer / Physical
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03,  //     Buttons 1..3
    0x75, 0x01, 0x95, 0x03, 0x81, 0x02,  //     Input 3 x 1 bit
    0xC0,                                //   End Collection
    0xC0,                                // End Collection
    0x05, 0x01, 0x09, 0x00, 0xA1, 0x01,  // Generic Desktop / Undefined / Application
    0x85, 0x07,                          //   Report ID 7
    0x75, 0x08, 0x95, 0x20, 0x91, 0x02,  //   Output 32 bytes
    0xC0,
};

TEST(HidDescriptorTest, VendorCollectionAndOutputLength) {
  auto info = ParseReportDescriptor(kVendor64.data(), kVendor64.size());
  ASSERT_EQ(info.top_level_usages.size(), 1u);
  EXPECT_EQ(info.top_level_usages[0], (std::pair<uint16_t, uint16_t>{0xFF01, 0x0010}));
  EXPECT_EQ(info.max_output_bytes, 64u);
  EXPECT_FALSE(info.numbered_reports);
}

TEST(HidDescriptorTest, SeveralTopLevelCollectionsNestedOnesIgnored) {
  auto info = ParseReportDescriptor(kMouseAndReceiver.data(), kMouseAndReceiver.size());
  ASSERT_EQ(info.top_level_usages.size(), 2u);
  EXPECT_EQ(info.top_level_usages[0], (std::pair<uint16_t, uint16_t>{0x0001, 0x0002}));
  EXPECT_EQ(info.top_level_usages[1], (std::pair<uint16_t, uint16_t>{0x0001, 0x0000}));
  EXPECT_EQ(info.max_output_bytes, 32u);
  EXPECT_TRUE(info.numbered_reports);
}

TEST(HidDescriptorTest, ExtendedUsageCarriesItsOwnPage) {
  const std::vector<uint8_t> d = {0x05, 0x01, 0x0B, 0x00, 0x00, 0xEF, 0xFF, 0xA1, 0x01, 0xC0};
  auto info = ParseReportDescriptor(d.data(), d.size());
  ASSERT_EQ(info.top_level_usages.size(), 1u);
  EXPECT_EQ(info.top_level_usages[0], (std::pair<uint16_t, uint16_t>{0xFFEF, 0x0000}));
  EXPECT_EQ(info.max_output_bytes, 0u);
}

TEST(HidDescriptorTest, MalformedInputNeverReadsPastTheEnd) {
  // Every prefix of a valid descriptor, long items that overrun, and noise.
  for (size_t n = 0; n <= kVendor64.size(); ++n) {
    std::vector<uint8_t> cut(kVendor64.begin(), kVendor64.begin() + static_cast<long>(n));
    auto info = ParseReportDescriptor(cut.data(), cut.size());
    EXPECT_LE(info.top_level_usages.size(), 1u);
  }
  const std::vector<uint8_t> long_item = {0xFE, 0xFF, 0x01, 0x02};
  EXPECT_TRUE(ParseReportDescriptor(long_item.data(), long_item.size()).top_level_usages.empty());
  const std::vector<uint8_t> unbalanced = {0xC0, 0xC0, 0x09, 0x05, 0xA1, 0x01, 0xB4, 0xB4};
  auto info = ParseReportDescriptor(unbalanced.data(), unbalanced.size());
  EXPECT_EQ(info.top_level_usages.size(), 1u);
  const std::vector<uint8_t> huge = {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x91, 0x02};
  ParseReportDescriptor(huge.data(), huge.size());  // no overflow trap
  EXPECT_TRUE(ParseReportDescriptor(nullptr, 0).top_level_usages.empty());
}

TEST(HidDescriptorTest, UnreadableNodes) {
  std::vector<uint8_t> out;
  EXPECT_FALSE(ReadHidrawReportDescriptor("/dev/not-a-hidraw", out));
  EXPECT_FALSE(ReadHidrawReportDescriptor("/dev/hidraw999", out));
  EXPECT_FALSE(ReadSysfsReportDescriptor("/nonexistent", out));
}

}  // namespace
}  // namespace rodent
