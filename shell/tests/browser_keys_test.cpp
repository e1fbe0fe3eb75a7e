// What the browser keys of a window mean, and the zoom steps they take.

#include <gtest/gtest.h>

#include "gtk/keys.hpp"

namespace {

using shell::gtk::BrowserKey;

// A key as GTK names it in accelerators, e.g. "<Control>plus".
std::optional<BrowserKey> meaning(const char* accelerator, GdkModifierType extra = {}) {
  guint keyval = 0;
  GdkModifierType state{};
  gtk_accelerator_parse(accelerator, &keyval, &state);
  EXPECT_NE(keyval, 0u) << accelerator;
  return shell::gtk::browser_key(keyval, static_cast<GdkModifierType>(state | extra));
}

TEST(BrowserKeys, EachKeyMeansOneThingWithExactlyItsModifiers) {
  struct Case {
    const char* accelerator;
    std::optional<BrowserKey> expected;
  };
  const Case cases[] = {
      {"F5", BrowserKey::reload},
      {"<Control>r", BrowserKey::reload},
      {"<Control>F5", BrowserKey::reload_bypass_cache},
      {"<Control><Shift>r", BrowserKey::reload_bypass_cache},
      {"<Control>plus", BrowserKey::zoom_in},
      {"<Control><Shift>plus", BrowserKey::zoom_in},  // "+" is a shifted key on many layouts
      {"<Control>equal", BrowserKey::zoom_in},
      {"<Control>KP_Add", BrowserKey::zoom_in},
      {"<Control>minus", BrowserKey::zoom_out},
      {"<Control>KP_Subtract", BrowserKey::zoom_out},
      {"<Control>0", BrowserKey::zoom_reset},
      {"<Control>KP_0", BrowserKey::zoom_reset},
      {"<Alt>Left", BrowserKey::back},
      {"<Alt>Right", BrowserKey::forward},
      {"<Control>f", BrowserKey::find},
      {"<Control>p", BrowserKey::print},
      // Not browser keys: they stay with the page.
      {"<Shift>F5", std::nullopt},
      {"r", std::nullopt},
      {"f", std::nullopt},
      {"<Control><Shift>f", std::nullopt},
      {"<Control><Alt>f", std::nullopt},
      {"<Super>r", std::nullopt},
      {"Left", std::nullopt},
      {"<Control><Alt>Left", std::nullopt},
      {"minus", std::nullopt},
      {"<Control>n", std::nullopt},
      {"<Control>w", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(meaning(c.accelerator), c.expected) << c.accelerator;
}

TEST(BrowserKeys, LockKeysAndTheShiftedLetterChangeNothing) {
  EXPECT_EQ(meaning("F5", GDK_MOD2_MASK), BrowserKey::reload);  // Num Lock on
  EXPECT_EQ(meaning("<Control>r", GDK_LOCK_MASK), BrowserKey::reload);  // Caps Lock on
  // With Shift held, the event carries the capital letter.
  EXPECT_EQ(shell::gtk::browser_key(GDK_KEY_R, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)),
            BrowserKey::reload_bypass_cache);
}

TEST(BrowserKeys, ZoomStepsAsABrowserDoes) {
  struct Case {
    double level;
    int direction;
    double expected;
  };
  const Case cases[] = {
      {1.0, +1, 1.1}, {1.1, +1, 1.25}, {1.25, +1, 1.5}, {1.0, -1, 0.9}, {0.9, -1, 0.8},
      {1.05, +1, 1.1}, {1.05, -1, 1.0},                // between steps: the next one that way
      {3.0, +1, 3.0}, {0.3, -1, 0.3},                  // the ends hold
      {5.0, +1, 5.0}, {5.0, -1, 3.0}, {0.1, +1, 0.3},  // beyond the steps: not further out, in by one
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(shell::gtk::zoom_step(c.level, c.direction), c.expected) << c.level << " " << c.direction;
}

}  // namespace
