#pragma once

#include <QString>

// The dialog's font is Arial at 13 pixels, and every control's place and
// size is made for Arial's metrics. Where a machine has neither Arial nor a
// font made to Arial's metrics (Liberation Sans, Arimo), fontconfig stands
// another font in for it, and the captions no longer fit ("Lo…" for "Low").
namespace arial_font {

// Where the font the system gives for "Arial" does not have Arial's
// metrics, "Arial" becomes the font in the file `path`, which has them (the
// bundle carries one). The metrics compared are the advances of every
// printable ASCII character, in the fonts' design units. Nothing happens
// when the system's font has them, or when the file cannot be read as a
// font. Needs the application object.
void ProvideArial(const QString& path);

} // namespace arial_font
