#pragma once

#include "GamePad.h"

class QWidget;
class TForm;

// What a game controller does in the dialog, as in a console menu:
// - a direction moves inside the focused control as its arrow key does (the
//   selection among the video modes, the slider by 1 to the left or right);
//   where nothing lies further that way, it moves the focus to the control
//   that lies there: up or down to the nearest row of controls that way (its
//   default button, where that row has one, else the control nearest
//   across), left or right within the row. A radio group is one control:
//   the focus goes to its checked button. Controls Tab never reaches (hidden,
//   disabled, labels) are never reached either;
// - Press presses the focused button or check box (nothing on the video
//   modes or the slider); Back presses the cancel button, as Esc does;
//   Start presses the default button wherever the focus is;
// - StepDown and StepUp move the slider by its page step, as Page Down and
//   Page Up do, when it has the focus.
// In a message box the form opened, Press presses its focused button and
// Back closes it as Esc does; nothing else acts there. Everything is done
// as keys and clicks do it, so focus changes reach screen readers as theirs
// do.
namespace pad_navigation {

// Does `action` in `window`, when it is `form` or a message box of it.
void Act(QWidget& window, TForm& form, GamePad::Action action);

} // namespace pad_navigation
