// TReturnKeyRule: the key rule shared by the Enter-key controls, which make
// Enter move to the next control as on a paper form.
//
// Checked in this order on a key press:
//   1. ReturnNext, Enter with Shift   -> previous control in the tab order
//   2. ReturnNext, Enter              -> next control
//   3. Shift+Up                       -> previous control
//   4. Shift+Down                     -> next control
//   5. anything else                  -> the base control's own handling
// Enter means both the main Return key and the keypad Enter key. The move is
// asked of the control's window, so it follows that window's focus chain.
#pragma once

class QKeyEvent;
class QWidget;

class TReturnKeyRule {
 public:
  // Moves the focus when `event` is one of the keys above and returns true
  // (the key is consumed); returns false for any other key.
  static bool Apply(QWidget& control, const QKeyEvent& event, bool returnNext);

 private:
  enum class TMove { None, Next, Previous };
  static TMove MoveFor(const QKeyEvent& event, bool returnNext);
};
