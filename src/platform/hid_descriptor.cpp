/*
 * Walks the short items of a HID report descriptor and collects three things: the usage page and
 * usage of each top-level collection, whether any Report ID item appears, and the largest output
 * report in bytes over all report IDs. Global state follows Push/Pop through a stack, and local
 * usage is reset after every main item. A truncated item ends the walk and keeps what was parsed
 * so far. The two readers load descriptor bytes from sysfs, directly or from a hidraw device node.
 */
#include "platform/hid_descriptor.h"

#include <fstream>
#include <iterator>
#include <map>

namespace rodent {
namespace {

enum ItemType { kMain = 0, kGlobal = 1, kLocal = 2 };

// Main item tags.
constexpr int kTagOutput = 0x9;
constexpr int kTagCollection = 0xA;
constexpr int kTagEndCollection = 0xC;
// Global item tags.
constexpr int kTagUsagePage = 0x0;
constexpr int kTagReportSize = 0x7;
constexpr int kTagReportId = 0x8;
constexpr int kTagReportCount = 0x9;
constexpr int kTagPush = 0xA;
constexpr int kTagPop = 0xB;
// Local item tags.
constexpr int kTagUsage = 0x0;

// The only global state the parser needs; Push and Pop save and restore it as a whole.
struct Globals {
  uint32_t usage_page = 0;
  uint32_t report_size = 0;
  uint32_t report_count = 0;
  uint32_t report_id = 0;
};

}  // namespace

ReportDescriptorInfo ParseReportDescriptor(const uint8_t* data, size_t size) {
  ReportDescriptorInfo info;
  Globals g;
  std::vector<Globals> stack;
  bool have_usage = false;
  uint32_t first_usage = 0;
  bool usage_extended = false;  // a 4-byte usage carries its own page
  int depth = 0;
  // Bit totals keyed by report ID; 0 when the descriptor has no Report ID items.
  std::map<uint32_t, uint64_t> output_bits;  // per report ID

  size_t i = 0;
  while (i < size) {
    uint8_t prefix = data[i];
    if (prefix == 0xFE) {  // long item: size byte, tag byte, data
      if (i + 1 >= size) break;
      // A long item is the 0xFE prefix, a size byte, a tag byte and its data: a size of 5 skips 8
      // bytes.
      size_t skip = 3 + static_cast<size_t>(data[i + 1]);
      if (skip > size - i) break;
      i += skip;
      continue;
    }
    size_t n = prefix & 0x3;
    // Size codes 0, 1, 2 and 3 mean 0, 1, 2 and 4 data bytes.
    if (n == 3) n = 4;
    if (n > size - i - 1) break;  // truncated item
    uint32_t value = 0;
    // Little-endian: data bytes 0x34 0x12 give 0x1234.
    for (size_t k = 0; k < n; ++k) value |= static_cast<uint32_t>(data[i + 1 + k]) << (8 * k);
    int type = (prefix >> 2) & 0x3;
    // Bits 2–3 give the type and bits 4–7 the tag: prefix 0x95 has 1 data byte, global type, tag 9
    // (Report Count).
    int tag = prefix >> 4;
    i += 1 + n;

    if (type == kGlobal) {
      switch (tag) {
        case kTagUsagePage: g.usage_page = value; break;
        case kTagReportSize: g.report_size = value; break;
        case kTagReportId:
          g.report_id = value;
          info.numbered_reports = true;
          break;
        case kTagReportCount: g.report_count = value; break;
        case kTagPush: stack.push_back(g); break;
        case kTagPop:
          if (!stack.empty()) {
            g = stack.back();
            stack.pop_back();
          }
          break;
        default: break;
      }
    } else if (type == kLocal) {
      // Only the first Usage before a main item is kept.
      if (tag == kTagUsage && !have_usage) {
        have_usage = true;
        first_usage = value;
        // A 4-byte usage carries its page in the high 16 bits, which replaces the global Usage
        // Page.
        usage_extended = (n == 4);
      }
    } else if (type == kMain) {
      if (tag == kTagCollection) {
        if (depth == 0) {
          uint16_t page = usage_extended ? static_cast<uint16_t>(first_usage >> 16)
                                         : static_cast<uint16_t>(g.usage_page);
          uint16_t usage = have_usage ? static_cast<uint16_t>(first_usage & 0xFFFF) : 0;
          info.top_level_usages.emplace_back(page, usage);
        }
        ++depth;
      } else if (tag == kTagEndCollection) {
        if (depth > 0) --depth;
      } else if (tag == kTagOutput) {
        uint64_t bits = static_cast<uint64_t>(g.report_size) * g.report_count;
        uint64_t& total = output_bits[g.report_id];
        // The caps keep the 64-bit sums far from overflow.
        if (bits <= (1ULL << 32) && total <= (1ULL << 40)) total += bits;
      }
      // Local items apply to one main item only.
      have_usage = false;
      usage_extended = false;
      first_usage = 0;
    }
  }
  for (const auto& [id, bits] : output_bits) {
    (void)id;
    // Rounds up, so 12 bits become 2 bytes; the report ID byte is not included.
    size_t bytes = static_cast<size_t>((bits + 7) / 8);
    if (bytes > info.max_output_bytes) info.max_output_bytes = bytes;
  }
  return info;
}

bool ReadSysfsReportDescriptor(const std::string& syspath, std::vector<uint8_t>& out) {
  std::ifstream in(syspath + "/device/report_descriptor", std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty descriptor counts as failure.
  return !in.bad() && !out.empty();
}

bool ReadHidrawReportDescriptor(const std::string& devnode, std::vector<uint8_t>& out) {
  auto slash = devnode.rfind('/');
  std::string name = slash == std::string::npos ? devnode : devnode.substr(slash + 1);
  // "/dev/hidraw3" reads "/sys/class/hidraw/hidraw3/device/report_descriptor"; a name not starting
  // with "hidraw" is refused.
  if (name.rfind("hidraw", 0) != 0) return false;
  return ReadSysfsReportDescriptor("/sys/class/hidraw/" + name, out);
}

}  // namespace rodent
