/*
 * Keeps the key commands as one fixed list and renders it in four output formats. Each renderer
 * walks the rows in order and passes the cells through a small splitter that separates backticked
 * keys from the words between them. Plain-text output then drops the marks, the web output turns
 * them into elements, and the Markdown output skips the splitter and copies the cells as they are.
 * Nothing here changes after the list is built, so the functions can be called in any order.
 */
#include "driver/key_table.h"

#include <cctype>

namespace vesko {

// Built on the first call and kept for the rest of the run, so callers may hold the reference. The
// views in the rows point at string literals. Row order is the order of every rendering.
const std::vector<KeyRow>& key_table() {
  static const std::vector<KeyRow> rows = {
      {"`,` `.`", "rudder 5° to port / starboard (−80 … 80)", "roer 5° naar bakboord / stuurboord"},
      {"`<` `>`", "rudder 1° to port / starboard", "roer 1° naar bakboord / stuurboord"},
      {"`/`", "rudder amidships", "roer midscheeps"},
      {"`z`", "choose jib or mainsail for the trim keys (the chosen sail is yellow on the dial)",
       "fok of grootzeil kiezen (geel op de wijzer)"},
      {"`]` `[`", "let the sheet out / take it in by 10° (0 … 89)", "schoot 10° vieren / aanhalen"},
      {"`}` `{`", "the same by 2°", "hetzelfde per 2°"},
      {"`=`", "sheet fully out (89°)", "schoot helemaal vieren (89°)"},
      {"`)` `(`", "set more / less of the sail, in steps of 0.2", "meer / minder zeil, per 0,2"},
      {"`s`", "engine on (600) or off", "motor aan (600) of uit"},
      {"`d` `a`", "slow ahead / slow astern", "langzaam vooruit / achteruit"},
      {"`m`", "full power (1200) / slow (600)", "vol vermogen (1200) / langzaam (600)"},
      {"`x`", "engine sound off / on", "motorgeluid uit / aan"},
      {"`8` `9` `6` `3` `2` `1` `4` `7`",
       "look ahead, 45° to starboard, starboard, starboard quarter, astern, port quarter, port, 45° to port "
       "(as on the numeric keypad)",
       "kijk vooruit, 45° stuurboord, stuurboord, stuurboord achter, achteruit, bakboord achter, bakboord, "
       "45° bakboord"},
      {"`+` `-` `*`", "time step up / down / back to 1 s per pass", "tijdstap groter / kleiner / terug naar 1 s"},
      {"`v` `u`", "visibility up / down", "zicht groter / kleiner"},
      {"`V`", "automatic (drifting) visibility on / off", "automatisch (wisselend) zicht aan / uit"},
      {"`g`", "bearing scale on / off", "peilschaal aan / uit"},
      {"`r` then `1` … `9`", "radio bearing on that beacon; `r` `0` cancels",
       "radiopeiling op dat baken; `r` `0` heft op"},
      {"space", "map (below)", "kaart"},
      {"`l`", "rescan the scenery now", "scenery nu opnieuw aftasten"},
      {"`L`", "automatic rescan after 1 km on / off", "automatisch opnieuw aftasten na 1 km aan / uit"},
      {"`c`", "sea state (current, swell, heel of the picture) on / off",
       "zeegang (stroom, deining, helling van het beeld) aan / uit"},
      {"`K`", "random wander of the heading on / off", "willekeurig gieren aan / uit"},
      {"`w`", "reset the stopwatch", "stopwatch op nul"},
      {"`p`", "pause until the next key (a cursor key steps one pass)",
       "pauze tot de volgende toets (een cursortoets: één slag)"},
      {"`A`", "autopilot on the chart plotter's route on / off (see \"On a chart plotter\")",
       "stuurautomaat op de route van de plotter aan / uit"},
      {"`H`", "autopilot on the present heading on / off; a rudder key takes over by hand",
       "stuurautomaat op deze koers aan / uit; een roertoets neemt over"},
      {"F1", "help: the keys and the instruments in the view until the next key; the voyage waits",
       "hulp: de toetsen en de instrumenten, tot de volgende toets"},
      {"Esc", "end after this pass", "einde na deze slag"},
  };
  return rows;
}

namespace {

// The pieces of a text in the markup: keys (`x`) and the plain text between.
struct Piece {
  bool key;
  std::string text;
};

// Cuts at each backtick in turn: "`r` then `1`" gives key "r", plain " then ", key "1". The spaces
// around words stay in the plain pieces, so joining the texts restores the spacing.
std::vector<Piece> pieces(std::string_view s) {
  std::vector<Piece> out;
  while (!s.empty()) {
    const std::size_t tick = s.find('`');
    // Also true when no backtick is left: tick is then npos, substr takes the whole rest and the
    // loop ends.
    if (tick != 0) {
      out.push_back({false, std::string(s.substr(0, tick))});
      if (tick == std::string_view::npos) break;
      s.remove_prefix(tick);
      continue;
    }
    const std::size_t close = s.find('`', 1);
    // With no closing backtick, substr clips the oversized count, so the rest of the text becomes
    // the key.
    out.push_back({true, std::string(s.substr(1, close - 1))});
    s.remove_prefix(close == std::string_view::npos ? s.size() : close + 1);
  }
  return out;
}

std::string replaced(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, because a replacement may contain what it
  // replaces, as "-" becoming "\-" does; from the same position it would never end. from must not
  // be empty.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string plain(std::string_view s) {
  std::string out;
  for (const Piece& p : pieces(s)) out += p.text;
  return out;
}

std::string html_escaped(std::string_view s) {
  std::string out;
  for (char ch : s) {
    if (ch == '<') out += "&lt;";
    else if (ch == '>') out += "&gt;";
    else if (ch == '&') out += "&amp;";
    else out += ch;
  }
  return out;
}

// Keys as <kbd>; the words of a key cell in both languages.
std::string html(std::string_view s, bool key_cell) {
  std::string out;
  for (const Piece& p : pieces(s)) {
    if (p.key) {
      out += "<kbd>" + html_escaped(p.text) + "</kbd>";
    } else {
      std::string t = html_escaped(p.text);
      // Only the words between keys are translated, so a key's own text is never altered.
      if (key_cell) t = replaced(replaced(t, "then", "dan / then"), "space", "spatie / space");
      out += t;
    }
  }
  return out;
}

// roff: the minus and the degree sign by name, a hyphen as a minus.
std::string roff(std::string s) {
  // The hyphen must go first: the later steps insert "\-", whose hyphen would otherwise be escaped
  // a second time.
  s = replaced(std::move(s), "-", "\\-");
  s = replaced(std::move(s), "−", "\\-");
  s = replaced(std::move(s), "…", "to");
  return replaced(std::move(s), "°", "\\(de");
}

// Columns on a terminal: UTF-8 characters, not bytes.
std::size_t columns(std::string_view s) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so "5°", three bytes, counts as 2.
  for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::vector<std::string> keys_of(const KeyRow& row) {
  std::vector<std::string> out;
  for (const Piece& p : pieces(row.keys))
    if (p.key) out.push_back(p.text);
  if (out.empty()) out.push_back(std::string(row.keys));  // a named key: space, F1, Esc
  return out;
}

std::string key_table_help() {
  constexpr std::size_t indent = 20, width = 79;
  std::string out;
  for (const KeyRow& row : key_table()) {
    const std::string keys = plain(row.keys);
    // Two spaces and keys padded to 18 columns put the text at column 20, matching indent. Keys of
    // 17 columns or more get a single space, so beyond 17 the text starts further right.
    std::string line = "  " + keys + std::string(columns(keys) < 17 ? 18 - columns(keys) : 1, ' ');
    // Wrapped at the width, the rest under the text.
    std::string text = plain(row.english);
    while (columns(text) > width - indent) {
      // The limit, 59, is a byte position while the loop test counts columns. Multi-byte
      // characters can only make a line break earlier, never run past the width.
      const std::size_t cut = text.rfind(' ', width - indent);
      // A first word too long for the line is left whole.
      if (cut == std::string::npos) break;
      line += text.substr(0, cut) + "\n" + std::string(indent, ' ');
      // The space at the cut goes too, so the next line starts with a word.
      text.erase(0, cut + 1);
    }
    out += line + text + "\n";
  }
  return out;
}


std::string key_table_markdown() {
  std::string out;
  // Backticks already mark code in Markdown, so cells need no conversion; a "|" in a cell would
  // split it.
  for (const KeyRow& row : key_table())
    out += "| " + std::string(row.keys) + " | " + std::string(row.english) + " |\n";
  return out;
}

std::string key_table_html() {
  std::string out;
  for (const KeyRow& row : key_table())
    out += "      <tr><td>" + html(row.keys, true) + "</td><td>" + html(row.dutch, false) + "</td><td>" +
           html(row.english, false) + "</td></tr>\n";
  return out;
}

std::string key_table_man() {
  std::string out;
  for (const KeyRow& row : key_table()) {
    std::string text = plain(row.english);
    // Capitalised before roff adds escapes, while the first byte is still the letter. The cast is
    // needed because toupper is undefined for negative char values.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // The full stop is added here, so the table's texts carry none: "reset the stopwatch" becomes
    // "Reset the stopwatch."
    out += ".TP\n.B " + roff(plain(row.keys)) + "\n" + roff(text) + ".\n";
  }
  return out;
}

}  // namespace vesko
