#pragma once
// The fonts shipped with the client, under the family names its styles use. They are made at build time
// from the Debian font packages (scripts/fonts/bundle_fonts.py) and embedded, so the client never
// depends on what the system has installed.

#include <QString>
#include <QStringList>

namespace varnel::theme {

// Colour emoji (flags, keycaps and joined sequences each draw as one glyph).
inline const QString kEmojiFamily = QStringLiteral("Twemoji");
// Monospace, in the weights the styles use (regular, medium, bold).
inline const QString kMonoFamily = QStringLiteral("JetBrainsMono");
// The icon font: glyphs by ligature name, and U+E900 for the default group icon.
inline const QString kIconFamily = QStringLiteral("Icons");
inline constexpr char32_t kDefaultIconCodePoint = 0xE900;

// Adds the shipped fonts to the application's font database, once per process (later calls only
// answer). Needs the GUI application object. Answers the families added.
QStringList installBundledFonts();

} // namespace varnel::theme
