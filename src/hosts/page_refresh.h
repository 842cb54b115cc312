#pragma once
// When a host must show the visible page again although no page was flipped:
// the program may draw straight on the visible page (the dialog does) and
// only then wait for a key. The screen counts such drawing, so no page is
// compared; every host with a picture follows this one rule.

#include <cstdint>

#include "pc/screen.h"

namespace vesko {

class PageRefresh {
 public:
  // The picture no longer shows the visible page as it stands.
  bool due(const Screen& screen) const {
    return stale_ || screen.visualpage() != page_ || screen.visible_drawing() != drawing_;
  }
  void shown(const Screen& screen) {
    page_ = screen.visualpage();
    drawing_ = screen.visible_drawing();
    stale_ = false;
  }
  // The picture was lost (a window exposed or resized): show it again.
  void lost() { stale_ = true; }

 private:
  int page_ = -1;
  std::uint64_t drawing_ = 0;
  bool stale_ = true;
};

}  // namespace vesko
