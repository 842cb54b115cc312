// The key table is written in four more places than the program; each is
// held to the one table. VESKO_UPDATE_KEY_TABLES=1 writes them anew.

#include "driver/key_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "driver/cli.h"
#include "driver/driver.h"

namespace vesko {
namespace {

// Reads a file named relative to the source tree, in binary so that a rewrite keeps its other
// bytes. A file that cannot be opened gives an empty string, which the caller then reports as a
// missing start marker.
std::string read_source(const std::string& name) {
  std::ifstream in(std::string(VESKO_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(KeyTable, EveryWrittenTableIsTheProgramsOwn) {
  struct Place {
    const char* file;
    const char* begin;
    // The HTML end marker includes its indentation, which would otherwise count as part of the
    // table and make the comparison fail.
    const char* end;
    std::function<std::string()> table;
  } places[] = {
      {"README.md", "<!-- key table -->\n", "<!-- end of key table -->\n", key_table_markdown},
      {"web/index.html", "<!-- key table -->\n", "      <!-- end of key table -->\n", key_table_html},
      {"man/vesko.6", ".\\\" key table\n", ".\\\" end of key table\n", key_table_man},
  };
  const bool update = std::getenv("VESKO_UPDATE_KEY_TABLES") != nullptr;
  for (const Place& p : places) {
    std::string text = read_source(p.file);
    const std::size_t a = text.find(p.begin), b = text.find(p.end);
    ASSERT_NE(a, std::string::npos) << p.file << " has no start marker";
    ASSERT_NE(b, std::string::npos) << p.file << " has no end marker";
    // The table starts after the start marker and ends before the end marker, so a rewrite leaves
    // both in place for the next run.
    const std::size_t from = a + std::string(p.begin).size();
    const std::string written = text.substr(from, b - from);
    if (update && written != p.table()) {
      text.replace(from, b - from, p.table());
      std::ofstream(std::string(VESKO_SOURCE_DIR) + "/" + p.file, std::ios::binary) << text;
      // The text in written is still the old table, so comparing it now would fail a file just
      // brought up to date.
      continue;
    }
    EXPECT_EQ(written, p.table()) << p.file << " differs from the key table (VESKO_UPDATE_KEY_TABLES=1 writes it)";
  }
}

TEST(KeyTable, HelpAndTheF1PageNameEveryKey) {
  const std::string help = help_text();
  std::string f1;
  for (const std::string& line : help_key_lines()) f1 += line + "\n";
  for (const KeyRow& row : key_table())
    for (const std::string& key : keys_of(row)) {
      if (key == "F1") continue;  // the page itself
      // The F1 page is in Dutch and names this key by its Dutch word.
      const std::string dutch = key == "space" ? "spatie" : key;
      EXPECT_NE(f1.find(dutch), std::string::npos) << "the F1 page does not name " << key;
    }
  EXPECT_NE(help.find(key_table_help()), std::string::npos);
}

// The parts in backquotes are the keys, and the text between them is skipped, so a range gives
// only its two ends: 1 and 9, not the digits between. A row without backquotes gives its whole
// name as one key.
TEST(KeyTable, KeysOfARowAreItsKeysOrItsName) {
  EXPECT_EQ(keys_of({"`r` then `1` … `9`", "", ""}), (std::vector<std::string>{"r", "1", "9"}));
  EXPECT_EQ(keys_of({"F1", "", ""}), std::vector<std::string>{"F1"});
  EXPECT_EQ(keys_of({"`<` `>`", "", ""}), (std::vector<std::string>{"<", ">"}));
}

}  // namespace
}  // namespace vesko
