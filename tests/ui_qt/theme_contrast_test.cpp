// Text of the Qt view keeps a contrast of at least 4.5:1 against every
// surface it is drawn on.
#include <gtest/gtest.h>

#include <QColor>

#include "ui/manager.h"
#include "ui/qt/theme.h"

using namespace rodent;

namespace {

const QColor kSurfaces[] = {theme::Window(), theme::Panel(), theme::PanelHover(), theme::PanelPressed()};

double WorstContrast(const QColor& text) {
  double worst = 100;
  for (const QColor& s : kSurfaces) worst = std::min(worst, theme::ContrastRatio(text, s));
  return worst;
}

// Restores the selection colour after a test changes it.
class SelectColor {
 public:
  SelectColor() : old_(Manager::m_select_color.load()) {}
  ~SelectColor() { Manager::m_select_color.store(old_); }

 private:
  Argb old_;
};

}  // namespace

TEST(ThemeContrast, RatioFollowsTheGuidelinesFormula) {
  struct Case {
    QColor a, b;
    double ratio;
  } cases[] = {
      {Qt::black, Qt::white, 21.0},
      {Qt::white, Qt::black, 21.0},                         // order does not matter
      {QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77), 1.0},
      {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},          // the well-known grey that just passes
      {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},          // and the one that just fails
      {QColor(0xFF, 0x00, 0x00), Qt::white, 4.00},
      {QColor(0x00, 0x00, 0xFF), Qt::black, 2.44},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(theme::ContrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString() << " on "
                                                              << c.b.name().toStdString();
  }
}

TEST(ThemeContrast, PrimaryAndSecondaryTextOnEverySurface) {
  EXPECT_GE(WorstContrast(theme::Text()), 7.0);
  EXPECT_GE(WorstContrast(theme::DimText()), theme::kMinTextContrast);
  EXPECT_GE(WorstContrast(theme::Online()), theme::kMinTextContrast);
  EXPECT_GE(WorstContrast(theme::Warning()), theme::kMinTextContrast);
  EXPECT_GE(WorstContrast(theme::AccentText()), theme::kMinTextContrast);
}

TEST(ThemeContrast, ColoursTheProgramGivesItsLabelsAreMadeLegible) {
  // The text colours the windows set on their labels (version and about texts,
  // the battery, the update status, a warning, the gallery's hints), and a few
  // a skin could choose.
  const Argb colours[] = {0xFF969696, 0xFF3E556D, 0xFF00C800, 0xFFC80A0A, 0xFF8A93A0, 0xFFB8BEC7,
                          0xFFC8C8C8, 0xFF000000, 0xFF000080, 0xFF16181D, 0xFFFFFFFF};
  for (Argb argb : colours) {
    const QColor shown = theme::TextColor(argb);
    EXPECT_GE(WorstContrast(shown), theme::kMinTextContrast) << std::hex << argb;
    const QColor given = QColor::fromRgba(argb);
    if (WorstContrast(given) >= theme::kMinTextContrast) {
      EXPECT_EQ(shown, given) << std::hex << argb;  // a legible colour is kept as it is
    } else {
      // Only as much lighter as needed: one step less would not do.
      EXPECT_LT(WorstContrast(QColor(std::max(0, shown.red() - 3), std::max(0, shown.green() - 3),
                                     std::max(0, shown.blue() - 3))),
                theme::kMinTextContrast)
          << std::hex << argb;
    }
  }
  EXPECT_EQ(theme::TextColor(0), theme::Text());
}

TEST(ThemeContrast, LinksStayLegibleWhateverTheSelectionColour) {
  SelectColor restore;
  for (Argb select : {0xFF2F8CFFu, 0xFF0000A0u, 0xFF800000u, 0xFF1A1A1Au, 0xFFFFD000u}) {
    Manager::m_select_color.store(select);
    EXPECT_GE(WorstContrast(theme::AccentText()), theme::kMinTextContrast) << std::hex << select;
  }
}
