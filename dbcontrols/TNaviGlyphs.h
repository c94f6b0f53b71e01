// TNaviGlyphs: the built-in glyphs of the navigator buttons, drawn rather
// than loaded: first and last (a bar and a triangle), prior and next (a
// triangle), insert (a plus), delete (a minus), edit (a triangle pointing
// up), post (a check mark), cancel (a cross) and refresh (a circular arrow).
#pragma once

#include <QPixmap>

enum class TNavigateBtn;

class TNaviGlyphs {
 public:
  // A transparent square glyph `size` pixels wide.
  static QPixmap Make(TNavigateBtn button, int size = 16);
};
