#pragma once
// Text helpers.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

namespace varnel {

// The text trimmed when present and not blank, else the first such of the others, trimmed; else "".
QString takeFirstValid(const std::optional<QString>& text,
                       const std::optional<QStringList>& others = std::nullopt);

// A text from outside (a profile label, a proxy, group or rule name, a log line, a notice title) as
// a view shows it; what is stored stays as given. Control characters are removed (a tab or a line
// break becomes one space, unless keepLineBreaks keeps line breaks as "\n"), a terminal's escape
// sequence is dropped whole, and the explicit directional embeddings, overrides and isolates
// (LRE RLE PDF LRO RLO LRI RLI FSI PDI) are dropped, so a name cannot reverse the text after it:
// "red\u202Egnp.exe" shows as "redgnp.exe". A text that still holds right-to-left letters is then
// wrapped in FSI … PDI, so it keeps its own order without reordering the text around it.
QString shownText(const QString& text, bool keepLineBreaks = false);

// The one reader of a text a server sent (a panel's message or failure, an error page's line, an
// announcement, update notes, what an address-check service names) on its way to the screen, a notice
// or the log. It applies shownText's rules (no control characters, no direction overrides, right-to-left
// text isolated) and keeps a bounded start of the text: it looks at no more than four times what it
// keeps, so a message of megabytes costs what a short one does, and a text cut short ends in "…". The
// result is plain text, to be shown as plain text: nothing in it is ever read as markup.
//
// A line: a failure or a message, one line of at most kOutsideLineLength characters (line breaks and
// runs of white space become one space). A passage: a text meant to be read at length (an announcement's
// content, update notes), its line breaks kept (three or more in a row become two, white space at line
// ends goes) and at most kOutsidePassageLength characters.
//
// The UTF-8 forms decode only the bytes the reader looks at; bytes that are not UTF-8 there say nothing.
inline constexpr qsizetype kOutsideLineLength = 120;
// A release's notes or a provider's notice run to a few hundred words: four thousand characters hold
// two pages of them. Wrapped at a dialog's width they were laid out in about a millisecond, where the
// 64 KiB an announcement record may keep took 25-60 ms, several frames of the interface thread.
inline constexpr qsizetype kOutsidePassageLength = 4000;
QString outsideLine(QStringView text);
QString outsideLine(QByteArrayView utf8);
QString outsidePassage(QStringView text);
QString outsidePassage(QByteArrayView utf8);

// "<label>: <value>" for a label in a Latin or Cyrillic script; a label ending in kana or an ideograph
// is followed by the full-width colon and no space, as Chinese and Japanese write it ("路径：C:\core").
QString labelled(const QString& label, const QString& value);

// A text for a log line: every control character a console or a log viewer would act on instead of
// showing (C0 and C1 controls, DEL, the directional marks, embeddings, overrides and isolates, the
// Unicode line and paragraph separators) written as an escape, "\x1b" or "\u202e", so a text from
// outside can neither colour, ring, move the cursor nor reverse what follows it. A line break ("\n",
// CR LF counting as one) and a tab stay as they are.
QString escapedControls(const QString& text);

// A 64-bit id from its decimal text (ids cross into QML as text); none for anything else.
std::optional<qint64> idFromText(const QString& text);

// MD5 of the UTF-8 bytes, 32 lower-case hexadecimal digits.
QString toMd5(const QString& text);

// "http://", "https://" or "ftp://" at the start, in lower case.
bool isUrl(const QString& text);
// A subscription address: "http://" or "https://" at the start, in lower case. Profiles are downloaded
// only over these two (the download client speaks nothing else), so other schemes are refused where
// the address is entered instead of failing later.
bool isSubscriptionUrl(const QString& text);
// A web page's address: http or https (any case) with a host, blanks around it ignored. The only kind of
// link from a provider or a panel that the client opens or puts on the clipboard: never a local file,
// a share or another program's scheme.
bool isWebAddress(const QString& text);
bool isSvg(const QString& text);

// The bytes of a data URL's "base64," part (the rest of that line); none when missing, empty or not
// valid base64.
std::optional<QByteArray> getBase64(const QString& text);

// Texts of this many characters or more are decoded on a worker thread.
inline constexpr qsizetype kJsonWorkerThreshold = 51200;

// Decodes JSON text (keeping key order); raises the decoder's error for invalid text.
QCoro::Task<nlohmann::ordered_json> commonToJSON(QString text);

} // namespace varnel
