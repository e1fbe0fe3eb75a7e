/*
 * Checks where a window is centred in a monitor's work area and which settings the main window is
 * configured with for a given page address.
 */
#include <gtest/gtest.h>

#include "lib/setup.hpp"
#include "shell/window.hpp"

namespace {

TEST(Centring, PlacesTheOuterSizeInTheMiddleOfTheWorkArea) {
  struct Case {
    shell::Rect area;
    int width, height;
    shell::Point expected;
  };
  // The position is the area's origin plus half of the leftover space, halves dropped: (0 + (1920
  // − 1280) / 2, 40 + (1040 − 800) / 2) gives (320, 160), and a window wider than the area gets a
  // negative offset, (1280 − 1282) / 2 = −1.
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 1280, 800, {320, 140}},
      {{0, 0, 1920, 1040}, 1280, 800, {320, 120}},      // task bar at the bottom
      {{0, 40, 1920, 1040}, 1280, 800, {320, 160}},     // task bar at the top
      {{1920, 0, 2560, 1440}, 1920, 1200, {2240, 120}},  // second monitor, 150 % scale
      {{0, 0, 1280, 720}, 1282, 832, {-1, -56}},         // work area smaller than the window
      {{0, 0, 1921, 1081}, 1280, 800, {320, 140}},       // whole pixels
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::centered_position(c.area, c.width, c.height), c.expected)
        << c.area.x << "," << c.area.y << " " << c.area.width << "x" << c.area.height;
}

TEST(MainWindow, Settings) {
  auto config = vardello::main_window_config("https://dispatch.orvinet.example/");
  EXPECT_EQ(config.label, "main");
  EXPECT_EQ(config.url, "https://dispatch.orvinet.example/");
  EXPECT_EQ(config.title, "Vardello");
  EXPECT_EQ(config.inner_size.width, 1280.0);
  EXPECT_EQ(config.inner_size.height, 800.0);
  ASSERT_TRUE(config.min_inner_size.has_value());
  EXPECT_EQ(config.min_inner_size->width, 900.0);
  EXPECT_EQ(config.min_inner_size->height, 600.0);
  EXPECT_TRUE(config.decorations);
  EXPECT_TRUE(config.center);
  EXPECT_TRUE(config.resizable);
  EXPECT_TRUE(config.visible);
  EXPECT_EQ(config.init_script.front(), '\n');
  EXPECT_NE(config.init_script.find("manageAlarmState"), std::string::npos);
}

}  // namespace
