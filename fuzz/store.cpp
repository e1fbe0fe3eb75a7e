// The settings store's loader on arbitrary file content: opening never
// crashes; what it loads is the file's object when the file is exactly one
// JSON object with blanks around it, nested no deeper than the store keeps,
// else nothing; and a load, a save and a
// load of the saved file give the same content, written the same way.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "shell/json.hpp"
#include "shell/store.hpp"
#include "shell/testing.hpp"
#include "support.hpp"

namespace {

// Each store stays loaded for the life of its application. A fresh one per
// input leaves nothing allocated behind, which spares libFuzzer a leak scan
// after every input.
constexpr int inputs_per_app = 256;

struct Fixture {
  fuzz::PrivateHome home{fuzz::memory_folder()};
  std::unique_ptr<shell::testing::HeadlessApp> app;
  std::filesystem::path folder;
  int used = 0;
  std::uint64_t serial = 0;

  shell::testing::HeadlessApp& fresh_app() {
    if (app && used < inputs_per_app) return ++used, *app;
    app.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home.root() / "app", ignored);
    std::vector<shell::Plugin> plugins;
    plugins.push_back(shell::store::plugin());
    app = std::make_unique<shell::testing::HeadlessApp>(shell::testing::minimal_context("de.orvinet.vardello", "Vardello"), home.root() / "app",
                                                        std::move(plugins), shell::CommandHandler{}, 1);
    auto dir = app->app().app_config_dir();
    if (!dir) fuzz::fail("app_config_dir", dir.error());
    folder = *dir;
    std::filesystem::create_directories(folder);
    used = 1;
    return *app;
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fuzz::fail("cannot write", path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fuzz::fail("a saved store has no file", path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file form's load rule, read with the JSON library directly; its parser
// does not recurse, and the depth is counted on the value it built.
shell::Json expected_content(std::string_view bytes) {
  auto first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || bytes[first] != '{' || bytes.find('\0') != std::string_view::npos)
    return shell::Json::object();
  auto value = shell::Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!value.is_discarded())
    fuzz::require(shell::json_text_depth(bytes) == shell::json_depth(value),
                  "the depth counted on the text differs from the value's");
  if (!value.is_object() || shell::json_depth(value) > shell::max_json_depth) return shell::Json::object();
  return value;
}

// Opens a file never opened before in this application, saves it, and gives what the save wrote.
std::string load_and_save(shell::testing::HeadlessApp& app, const std::string& name) {
  auto store = shell::store::open(app.app(), name);
  if (!store) fuzz::fail("open failed", store.error());
  if (auto saved = store->save(); !saved) fuzz::fail("save failed", saved.error());
  return read_file(fixture().folder / name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& fx = fixture();
  auto& app = fx.fresh_app();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string first = "in-" + std::to_string(++fx.serial) + ".json";
  std::string second = "re-" + std::to_string(fx.serial) + ".json";
  write_file(fx.folder / first, bytes);

  std::string saved = load_and_save(app, first);
  auto content = shell::Json::parse(saved, nullptr, false);
  fuzz::require(content.is_object(), "a save wrote no JSON object", saved);
  fuzz::require(content == expected_content(bytes), "the store loaded other content than the file held", saved);
  fuzz::require(!content.empty() || saved == "{}", "an empty store was not written as {}", saved);
  fuzz::require(saved.empty() || saved.back() != '\n', "a saved file ends with a line break", saved);

  write_file(fx.folder / second, saved);
  std::string again = load_and_save(app, second);
  fuzz::require(again == saved, "load, save, load gave other content", saved + "\n---\n" + again);

  std::error_code ignored;
  std::filesystem::remove(fx.folder / first, ignored);
  std::filesystem::remove(fx.folder / second, ignored);
  return 0;
}
