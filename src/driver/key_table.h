#pragma once
// The key commands while sailing, once: --help, the README, the manual page
// and the web page are made from this table (tests/driver holds the written
// ones to it), and the F1 page names every key in it.

#include <string>
#include <string_view>
#include <vector>

namespace vesko {

// One row: the keys as a small markup (`x` is a key, any other word is a
// word: `r` then `1` … `9`), and what they do in English and in Dutch (in
// which `x` is a key too).
struct KeyRow {
  std::string_view keys, english, dutch;
};

const std::vector<KeyRow>& key_table();

// The keys of a row, one string each, in order (`r` then `1` … `9` gives r,
// 1, 9).
std::vector<std::string> keys_of(const KeyRow& row);

// The table as each place writes it.
std::string key_table_help();      // the lines of --help, indented
std::string key_table_markdown();  // the README's rows
std::string key_table_html();      // the web page's rows
std::string key_table_man();       // the manual page's .TP entries

}  // namespace vesko
