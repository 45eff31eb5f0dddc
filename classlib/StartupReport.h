#pragma once

// How the program starts the toolkit, and what it says when the toolkit
// cannot show it. Qt tries the platforms it is given in turn (X11, Wayland,
// ...) and, when none can start, prints its own lines and aborts. Instead,
// its messages are held while it starts; when it cannot start, one report is
// printed (the display that could not be reached, or the platform plugin
// that could not be loaded) and the process ends with exit code 1; when it
// can, the held messages go to Qt's usual output, but for those of a
// platform Qt tried and passed over.
namespace startup_report {

// Where the player has not chosen a platform (QT_QPA_PLATFORM unset) and an
// X display is set, Qt is given X11 first, then Wayland: only through X11
// can the dialog ask for its fixed frame with a close box only, its place in
// the screen's centre and its place on top, which Wayland has no requests
// for. Without DISPLAY, Qt makes its own choice.
void ChoosePlatforms();

// Holds Qt's messages from now on, until End.
void Begin();

// The toolkit has started: the held messages are given to Qt's usual
// output, but for those of the platforms Qt passed over.
void End();

} // namespace startup_report
