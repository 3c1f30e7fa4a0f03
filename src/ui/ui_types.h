#pragma once
// Small value types and fixed numbers shared by the whole toolkit: rectangles,
// colours, control message kinds, window message numbers and show commands.
#include <cstdint>

namespace rodent {

// What the user answered in a message box: its first button (OK, Yes) or its
// second (No, or the box closed).
enum class Answer : int { kOk = 1, kYes = 1, kNo = 2 };

// A control's id where a caller names a control: a plain number, or a member
// of an id enum that says it is one with
//   template <> inline constexpr bool kControlIdEnum<DpiId> = true;
// Other enums (text numbers, task numbers) do not convert.
template <class E>
inline constexpr bool kControlIdEnum = false;

struct ControlId {
  constexpr ControlId(int id) : value(id) {}
  template <class E>
    requires kControlIdEnum<E>
  constexpr ControlId(E id) : value(static_cast<int>(id)) {}
  constexpr operator int() const { return value; }
  int value;
};

// Arguments of window messages and control messages.
using WParam = uint64_t;
using LParam = int64_t;
using LResult = int64_t;

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle in pixels: left and top inclusive, right and bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Colours.  Controls take text colours as ARGB (0xAARRGGBB, e.g. 0xFFFFFFFF
// for opaque white).  Colour values of the configuration (DPI stage colours,
// light colours, palette colours) are "Windows colour values": red in the
// lowest byte, then green, then blue (0x00BBGGRR).
using Argb = uint32_t;
using ColorRef = uint32_t;

constexpr ColorRef MakeColorRef(int r, int g, int b) {
  return ColorRef(r & 0xFF) | (ColorRef(g & 0xFF) << 8) | (ColorRef(b & 0xFF) << 16);
}
constexpr int RedOf(ColorRef c) { return int(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return int((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return int((c >> 16) & 0xFF); }
// Windows colour value -> opaque ARGB.
constexpr Argb ArgbFromColorRef(ColorRef c) {
  return 0xFF000000u | (Argb(RedOf(c)) << 16) | (Argb(GreenOf(c)) << 8) | Argb(BlueOf(c));
}

// Kinds of control messages, as they reach MDialog::OnMessage(id, kind, w, l).
namespace msg {
constexpr int kClick = 2;          // click, selection made, slider released, edit confirmed with Enter
constexpr int kContextMenu = 5;    // right click on a list item (w = item index, l = screen point, see PackPoint)
constexpr int kSliderDrag = 8;     // slider moved while dragging (w = position)
constexpr int kDpiColor = 9;       // colour square of a DPI stage clicked (w = stage index)
constexpr int kTextChanged = 26;   // edit text changed by the user
constexpr int kPalettePick = 27;   // palette colour picked while the button is held (w = colour)
constexpr int kEditLeft = 29;      // edit committed or left (focus lost); DPI stage value committed
constexpr int kEditEntered = 30;   // edit field got the focus; DPI stage selected
}  // namespace msg

constexpr LParam PackPoint(Point p) {
  return LParam((uint32_t(uint16_t(p.x))) | (uint32_t(uint16_t(p.y)) << 16));
}
constexpr Point UnpackPoint(LParam l) {
  return Point{int16_t(uint16_t(l & 0xFFFF)), int16_t(uint16_t((l >> 16) & 0xFFFF))};
}

// Window message numbers that keep their Windows values, so that the numbers
// used by the application (1690.., 2022) stay apart from them.
namespace wm {
constexpr unsigned kClose = 0x0010;        // w: result for a modal run (0 = cancel)
constexpr unsigned kInput = 0x00FF;        // raw key input; l = handle for GetRawKeyEvent
constexpr unsigned kCommand = 0x0111;      // w: command id
constexpr unsigned kDeviceChange = 0x0219; // device arrival/removal (posted by the device monitor)
constexpr unsigned kLButtonDown = 0x0201;  // tray callbacks carry these in l
constexpr unsigned kLButtonDblClk = 0x0203;
constexpr unsigned kRButtonUp = 0x0205;
constexpr unsigned kUser = 0x0400;
}  // namespace wm

// ShowWindow commands (Windows numbers).
namespace sw {
constexpr int kHide = 0;
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kMaximize = 3;
constexpr int kShowNoActivate = 4;
constexpr int kShow = 5;
constexpr int kMinimize = 6;
constexpr int kRestore = 9;
}  // namespace sw

// The root of the toolkit's objects.
class MObject {
 public:
  virtual ~MObject() = default;
};

// Results of a modal run.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Text alignment bits of MControlFont::SetAlign.
namespace align {
constexpr int kLeft = 0;
constexpr int kCenter = 1;   // horizontally centred
constexpr int kRight = 2;
constexpr int kVCenter = 4;  // vertically centred
}  // namespace align

}  // namespace rodent
