#include "title/titel.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "boat/ship.h"
#include "pc/keyboard.h"
#include "util/version.h"

namespace vesko {
namespace {

constexpr int text_x = 80;
constexpr int entry_x = 324;  // 4 pixels after the 30-character prompts
constexpr int entry_chars = 5;

constexpr std::string_view title_text = "V E S K O";

std::string version_notice() { return "Vesko zeilsimulator, versie " + std::string(VESKO_VERSION); }

struct TextLine {
  int y;
  std::string_view text;
};

constexpr TextLine notes[] = {
    {100, "Voor dit programma is EGA color vereist"},
    {120, "Voor PC's en XT's zijn alleen de scenery's FJORD"},
    {130, "en EILAND voldoende snel te gebruiken."},
    {150, "De scenery NED is voor AT's vanaf 12 Mhz enigzins"},
    {160, "speelbaar; met math. coprocessor probleemloos."},
    {180, "Een scenery editor is in de maak."},
    {200, "Enkelvoudige toetscommando's worden direct door het"},
    {210, "programma opgepikt; alleen bij vervolginput wacht het"},
    {220, "systeem op de toetsaanslag (zonder een cursor te tonen)."},
    {240, "Het 'hidden surface' algoritme is niet perfect; dit is"},
    {250, "bewust gedaan om de rekenarbeid beperkt te houden."},
};

constexpr TextLine defaults[] = {
    {110, "U kunt zelf een zeiljacht samenstellen door een aantal"},
    {120, "karakteristieke afmetingen op te geven. Laat u dit aan"},
    {130, "het programma over, dan worden als standaard de volgende"},
    {140, "waarden gekozen:"},
    {160, "Lengte op de waterlijn      :  10 meter"},
    {170, "Ballast gewicht             : 2000 kg"},
    {180, "Kieldiepte onder de romp    :   1 meter"},
    {190, "Positie van de mast         : 0.4 (40% LwL achter de boeg)"},
    {200, "Oppervlakte Fok             :  30 m2"},
    {210, "Oppervlakte Grootzeil       :  35 m2"},
};

constexpr TextLine derived[] = {
    {230, "De resterende scheepseigenschappen worden via ken-"},
    {240, "getallen van de vorenstaande afmetingen afgeleid."},
};

constexpr std::string_view question = "Wilt u zelf de afmetingen opgeven (j/n) ? ";
constexpr std::string_view press_key = "Druk een toets..._";
constexpr std::string_view entry_title = "S C H E E P S A F M E T I N G E N";
constexpr std::string_view ask_again = "Geef de zes afmetingen opnieuw op.";

struct Entry {
  std::string_view prompt;
  double Ship::*value;
};

constexpr Entry entries[] = {
    {"Lengte op de waterlijn      : ", &Ship::lw}, {"Ballast gewicht             : ", &Ship::wb},
    {"Kieldiepte onder de romp    : ", &Ship::kd}, {"Positie van de mast         : ", &Ship::mp},
    {"Oppervlakte Fok             : ", &Ship::ff}, {"Oppervlakte Grootzeil       : ", &Ship::fg},
};

// Where the reason for refusing a yacht goes on the entry screen: below the
// rows that a usable yacht's closing lines take, above "Druk een toets".
constexpr int fault_y = 260;
constexpr int line_chars = 60;  // about as wide as the title screen's notes
// Where an entry that is not a number is refused: between the last row and
// the closing lines, which are drawn only once all six are in.
constexpr int not_a_number_y = 221;

template <std::size_t N>
void draw_lines(Screen& screen, const TextLine (&lines)[N]) {
  for (const TextLine& l : lines) screen.outtextxy(text_x, l.y, l.text);
}

void draw_heading(Screen& screen) {
  // Centred for its own length (the old title's place, x 200, centred
  // only a name of 30 characters).
  screen.outtextxy((screen_width - 8 * static_cast<int>(title_text.size())) / 2, 20, title_text);
  screen.outtextxy(208, 40, version_notice());
}

void show(Screen& screen, Host& host) { host.show_page(screen.visualpage()); }

// The fault's reason, broken at blanks so that no line runs off the screen.
int draw_wrapped(Screen& screen, int y, std::string_view text) {
  while (!text.empty()) {
    std::string_view part = text;
    if (part.size() > static_cast<std::size_t>(line_chars)) {
      std::size_t cut = part.rfind(' ', static_cast<std::size_t>(line_chars));
      if (cut == std::string_view::npos || cut == 0) cut = static_cast<std::size_t>(line_chars);
      part = part.substr(0, cut);
    }
    screen.outtextxy(text_x, y, part);
    y += 10;
    text.remove_prefix(part.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return y;
}

// n character cells from (x, y) back to black.
void erase_cells(Screen& screen, int x, int y, int n) {
  screen.setviewport(x, y, x + 8 * n - 1, y + 7, 1);
  screen.clearviewport();
  screen.setviewport(0, 0, screen_width - 1, screen_height - 1, 1);
}

void erase_below(Screen& screen, int y) {
  screen.setviewport(0, y, screen_width - 1, screen_height - 1, 1);
  screen.clearviewport();
  screen.setviewport(0, 0, screen_width - 1, screen_height - 1, 1);
}

// Asks for the six dimensions until they make a yacht the boat model can
// derive. The original took any entry, and the boat model then divided by
// zero or never found a waterline; a refused yacht now names its fault.
Ship enter_dimensions(const Ship& start, Screen& screen, Host& host) {
  Ship ship = start;
  std::optional<YachtFault> fault;
  for (;;) {
    screen.cleardevice();
    screen.outtextxy(168, 20, entry_title);
    if (fault) {
      int y = draw_wrapped(screen, fault_y, fault->message);
      screen.outtextxy(text_x, y + 10, ask_again);
    }
    show(screen, host);
    int y = 160;
    for (const Entry& e : entries) {
      screen.outtextxy(text_x, y, e.prompt);
      show(screen, host);
      char buffer[8];
      // A field that is not a number as a whole is asked again at once,
      // that field alone: the original read "1x22" as 1 and "abc" as 0 and
      // built a yacht from the figures nobody meant.
      for (;;) {
        geta(screen, host, entry_x, y, entry_chars, buffer);
        if (entry_is_number(buffer)) break;
        erase_cells(screen, entry_x, y, entry_chars);
        erase_cells(screen, text_x, not_a_number_y, line_chars);
        screen.outtextxy(text_x, not_a_number_y,
                         "\"" + std::string(buffer) + "\" is geen getal; geef deze waarde opnieuw op.");
        show(screen, host);
      }
      erase_cells(screen, text_x, not_a_number_y, line_chars);
      ship.*e.value = entry_value(buffer);
      y += 10;
    }
    fault = check_yacht(ship);
    if (!fault) return ship;
  }
}

}  // namespace

namespace {

// The length of the number at the start of t after blanks (0 when none),
// by the rules of entry_value.
std::size_t number_length(std::string_view t, std::size_t i) {
  const std::size_t from = i;
  auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (digit(i)) ++i, ++digits;
  if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
    ++i;
    while (digit(i)) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t k = i + 1;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    if (digit(k)) {
      while (digit(k)) ++k;
      i = k;
    }
  }
  return i - from;
}

}  // namespace

bool entry_is_number(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  const std::size_t n = number_length(t, i);
  if (n == 0) return false;
  i += n;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  return i == t.size();
}

double entry_value(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  const std::size_t n = number_length(t, i);
  if (n == 0) return 0;
  // A decimal comma is a decimal point: the texts are Dutch, and so are
  // the users.
  std::string number(t.substr(i, n));
  for (char& ch : number)
    if (ch == ',') ch = '.';
  const bool negative = number[0] == '-';
  if (number[0] == '+' || number[0] == '-') number.erase(0, 1);
  const std::size_t e = number.find_first_of("eE");
  const bool negative_exponent = e != std::string::npos && number[e + 1] == '-';
  double v = 0;
#ifdef _LIBCPP_VERSION
  // The web build's C++ library has no from_chars for doubles. The text is
  // plain decimal by now, and strtod rounds it correctly as from_chars does.
  (void)negative_exponent;
  v = std::strtod(number.c_str(), nullptr);
#else
  auto r = std::from_chars(number.data(), number.data() + number.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range)
    v = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
#endif
  return negative ? -v : v;
}

int ja(Host& host) {
  for (;;) {
    int c = getk(host);
    if (c == 'J' || c == 'j') return 1;
    if (c == 'N' || c == 'n') return 0;
  }
}

int geta(Screen& screen, Host& host, int x, int y, int n, char* s) {
  s[n] = '\0';
  int i = 0;
  for (;;) {
    int c = getk(host);
    if (c == 13) {
      s[i] = '\0';
      return i;
    }
    if (c == 8 || c == 127) {
      // The original took the character but left its echo, so the screen
      // showed another number than the one stored; the echo goes too.
      if (i > 0) {
        --i;
        s[i] = '\0';
        x -= 8;
        erase_cells(screen, x, y, 1);
        show(screen, host);
      }
      continue;
    }
    if (i < n && c >= 32 && c <= 126) {
      s[i++] = static_cast<char>(c);
      s[i] = '\0';
      const char one[2] = {static_cast<char>(c), '\0'};
      screen.outtextxy(x, y, one);
      x += 8;
      show(screen, host);
    }
  }
}

void titel(Sim& sim, Screen& screen, Host& host) {
  screen.setcolor(white);  // what the screen starts with; said here so the screens never depend on it
  screen.cleardevice();
  draw_heading(screen);
  draw_lines(screen, notes);
  screen.outtextxy(480, 320, "Gemaakt door het");
  screen.outtextxy(480, 330, "Vesko-project");
  screen.outtextxy(240, 300, press_key);
  show(screen, host);
  host.read_key();  // any key, also one without a character code

  screen.cleardevice();
  draw_heading(screen);
  draw_lines(screen, defaults);
  draw_lines(screen, derived);
  screen.outtextxy(text_x, 270, question);
  show(screen, host);
  if (!ja(host)) {
    screen.cleardevice();
    show(screen, host);
    return;
  }

  Ship entered = enter_dimensions(sim.ship, screen, host);
  for (const Entry& e : entries) sim.ship.*e.value = entered.*e.value;

  erase_below(screen, fault_y);
  draw_lines(screen, derived);
  screen.outtextxy(240, 300, press_key);
  show(screen, host);
  host.read_key();
  screen.cleardevice();
  show(screen, host);
}

}  // namespace vesko
