/*
 * Cleans, shortens, tests and decodes text. Text from outside takes one path: the UTF-8 entry
 * bounds and decodes the bytes, readOutside narrows the text to a window, neutralised filters its
 * characters, white space is tidied, and the result is cut to its limit and isolated if
 * right-to-left letters remain. shownText uses the same filter without a limit. The other helpers
 * stand alone; of these, commonToJSON is a coroutine that hands long text to a worker thread.
 */
#include "common/text.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <algorithm>

#include "common/json_depth.h"

namespace varnel {

QString takeFirstValid(const std::optional<QString>& text, const std::optional<QStringList>& others) {
    if (text && !text->trimmed().isEmpty()) {
        return text->trimmed();
    }
    if (others) {
        for (const QString& other : *others) {
            if (!other.trimmed().isEmpty()) {
                return other.trimmed();
            }
        }
    }
    return QString();
}

namespace {

// The marks U+200E, U+200F and U+061C are not in these ranges: they stay in shown text, and
// escapedControls tests for them itself.
bool isDirectionalControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isRightToLeft(char32_t c) {
    // DirR is the class of Hebrew letters and DirAL that of Arabic ones. Arabic digits have a
    // class of their own and do not count, so digits alone cause no isolate.
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
        return true;
    default:
        return false;
    }
}

// shownText's rules without the isolate around the result; tells whether right-to-left letters remain.
QString neutralised(QStringView text, bool keepLineBreaks, bool& rightToLeft) {
    QString out;
    out.reserve(text.size());
    rightToLeft = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        const char16_t c = ch.unicode();
        // A surrogate pair is judged as one code point and copied whole. A surrogate without its
        // partner falls through to the tests below and is kept like an ordinary character.
        if (ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            rightToLeft = rightToLeft || isRightToLeft(QChar::surrogateToUcs4(ch, text[i + 1]));
            out += ch;
            out += text[++i];
            continue;
        }
        if (c == 0x1B) {
            // ESC [ parameters final: a colour or cursor sequence of a terminal; dropped whole.
            if (i + 1 < n && text[i + 1] == u'[') {
                // Stops on the final character, which the for loop's own step then passes: ESC
                // "[31mred" leaves "red". A sequence that never ends takes the rest of the text
                // with it; an ESC without "[" is dropped alone.
                i += 2;
                while (i < n && !(text[i].unicode() >= 0x40 && text[i].unicode() <= 0x7E)) {
                    ++i;
                }
            }
            continue;
        }
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
            continue; // CR LF is one break
        }
        const bool lineBreak = c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x85;
        if (lineBreak && keepLineBreaks) {
            out += u'\n';
        } else if (lineBreak || c == u'\t' || c == 0x0B || c == 0x0C) {
            // A space rather than nothing, so that the words on either side do not run together.
            out += u' ';
        } else if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !isDirectionalControl(c)) {
            rightToLeft = rightToLeft || isRightToLeft(c);
            out += ch;
        }
    }
    return out;
}

QString isolatedWhenRightToLeft(QString text, bool rightToLeft) {
    // neutralised has already dropped every isolate control from the text, so nothing inside it
    // can close this pair early.
    return rightToLeft ? QChar(0x2068) + text + QChar(0x2069) : text;
}

// The longest start of the text that fits in `length` code units without splitting a surrogate pair.
qsizetype fittingLength(QStringView text, qsizetype length) {
    if (text.size() <= length) {
        return text.size();
    }
    // For a letter followed by an emoji (three code units) and a length of 2, the unit at index 1
    // is a high surrogate, so only 1 is kept.
    return length > 0 && text[length - 1].isHighSurrogate() ? length - 1 : length;
}

// A passage's lines without white space at their ends, and at most one empty line between two others.
QString tidiedLines(const QString& text) {
    QString out;
    out.reserve(text.size());
    int breaks = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        qsizetype end = line.size();
        while (end > 0 && line[end - 1].isSpace()) {
            --end;
        }
        if (end == 0) {
            ++breaks;
            continue;
        }
        // With three empty lines between two others, breaks is 3 and min(3 + 1, 2) writes two line
        // breaks, which show as one empty line. Empty lines before the first kept line write
        // nothing, and those after the last are never written.
        if (!out.isEmpty()) {
            out += QString(std::min(breaks + 1, 2), u'\n');
        }
        out += line.first(end);
        breaks = 0;
    }
    return out;
}

// What the reader looks at of a text: four times what it keeps, room for characters it drops.
qsizetype lookedAt(qsizetype kept) {
    return 4 * kept;
}

QString readOutside(QStringView text, bool goesOn, qsizetype length, bool passage) {
    bool cut = goesOn;
    // For a length of 120 the window is 480 code units. Passing it counts as a cut even if
    // filtering then leaves fewer than 120, because the text beyond it was not looked at.
    if (const qsizetype window = fittingLength(text, lookedAt(length)); window < text.size()) {
        text = text.first(window);
        cut = true;
    }
    bool rightToLeft = false;
    QString out = neutralised(text, passage, rightToLeft);
    out = passage ? tidiedLines(out).trimmed() : out.simplified();
    if (out.size() > length) {
        out.truncate(fittingLength(out, length));
        cut = true;
    }
    // The cut can fall just after a space or a line break; the ellipsis should follow the last
    // visible character.
    while (!out.isEmpty() && out.back().isSpace()) {
        out.chop(1);
    }
    if (out.isEmpty()) {
        return {};
    }
    if (cut) {
        // The ellipsis comes on top of the length, and so do the two isolate characters: a cut
        // line of 120 can be 123 code units long.
        out += QChar(0x2026);
    }
    // Only the kept part decides: right-to-left letters cut away leave nothing to isolate.
    rightToLeft = false;
    for (qsizetype i = 0; i < out.size() && !rightToLeft; ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            rightToLeft = isRightToLeft(QChar::surrogateToUcs4(out[i], out[i + 1]));
            ++i;
        } else {
            rightToLeft = isRightToLeft(out[i].unicode());
        }
    }
    return isolatedWhenRightToLeft(std::move(out), rightToLeft);
}

QString readOutsideUtf8(QByteArrayView utf8, qsizetype length, bool passage) {
    // A character the reader looks at takes at most three bytes (four for two code units).
    const qsizetype most = 3 * lookedAt(length);
    bool goesOn = false;
    if (utf8.size() > most) {
        qsizetype end = most;
        // For a line, most is 1440. If the byte at 1440 continues a character, end moves back to
        // that character's first byte, which is left out too; half a character at the end would
        // make the decoder report an error and lose the whole text.
        while (end > 0 && (static_cast<uchar>(utf8[end]) & 0xC0) == 0x80) {
            --end; // not inside a character
        }
        utf8 = utf8.first(end);
        goesOn = true;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError()) {
        return {};
    }
    return readOutside(text, goesOn, length, passage);
}

} // namespace

QString shownText(const QString& text, bool keepLineBreaks) {
    bool rightToLeft = false;
    QString out = neutralised(text, keepLineBreaks, rightToLeft);
    return isolatedWhenRightToLeft(std::move(out), rightToLeft);
}

QString outsideLine(QStringView text) {
    return readOutside(text, false, kOutsideLineLength, false);
}

QString outsideLine(QByteArrayView utf8) {
    return readOutsideUtf8(utf8, kOutsideLineLength, false);
}

QString outsidePassage(QStringView text) {
    return readOutside(text, false, kOutsidePassageLength, true);
}

QString outsidePassage(QByteArrayView utf8) {
    return readOutsideUtf8(utf8, kOutsidePassageLength, true);
}

QString labelled(const QString& label, const QString& value) {
    // An empty label counts as ending in a space, which gives the plain colon and avoids calling
    // back() on an empty string.
    const char16_t last = label.isEmpty() ? u' ' : label.back().unicode();
    const bool cjk = (last >= 0x3040 && last <= 0x30FF) || (last >= 0x3400 && last <= 0x9FFF) ||
                     (last >= 0xF900 && last <= 0xFAFF);
    return label + (cjk ? QStringLiteral("\uFF1A") : QStringLiteral(": ")) + value;
}

QString escapedControls(const QString& text) {
    const qsizetype n = text.size();
    auto isControl = [&text, n](qsizetype i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            // A lone CR is escaped because a console would go back to the start of the line and
            // write over what stands there.
            return !(i + 1 < n && text[i + 1] == u'\n'); // CR LF is a line break
        }
        return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7F && c <= 0x9F) ||
               isDirectionalControl(c) || c == 0x200E || c == 0x200F || c == 0x061C || c == 0x2028 ||
               c == 0x2029;
    };
    qsizetype first = 0;
    while (first < n && !isControl(first)) {
        ++first;
    }
    if (first == n) {
        return text; // most lines: nothing to escape, nothing copied
    }
    QString out = text.left(first);
    out.reserve(n + 16);
    for (qsizetype i = first; i < n; ++i) {
        if (!isControl(i)) {
            out += text[i];
            continue;
        }
        const char16_t c = text[i].unicode();
        out += c < 0x100 ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'))
                         : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString toMd5(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool isUrl(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(http|https|ftp)://"));
    return pattern.match(text).hasMatch();
}

bool isSubscriptionUrl(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

bool isWebAddress(const QString& text) {
    const QUrl parsed(text.trimmed(), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isSvg(const QString& text) {
    // Goes by the ending alone and in lower case: "a.SVG" and "a.svg?v=1" are not matched.
    return text.endsWith(QStringLiteral(".svg"));
}

std::optional<QByteArray> getBase64(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("base64,([^\\n\\r]*)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString group = match.captured(1);
    // Empty input would decode successfully to no bytes, so it is turned into "none" here.
    if (group.isEmpty()) {
        return std::nullopt;
    }
    // Without the abort option Qt skips invalid characters and decodes the rest. Characters
    // outside Latin-1 become "?", which is not in the base64 alphabet and so fails as well.
    auto decoded = QByteArray::fromBase64Encoding(group.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

QCoro::Task<nlohmann::ordered_json> commonToJSON(QString text) {
    if (text.size() < kJsonWorkerThreshold) {
        co_return parseJsonWithinDepth(text.toStdString(), "The JSON text");
    }
    // The worker decodes a copy; a decoder error is carried back and rethrown here.
    struct Outcome {
        nlohmann::ordered_json value;
        std::exception_ptr error;
    };
    // The lambda owns its UTF-8 copy, so the worker shares nothing with the coroutine. The
    // exception is carried in the result because QtConcurrent would replace one not derived from
    // QException with QUnhandledException, and the caller would lose the decoder's own error.
    auto future = QtConcurrent::run([utf8 = text.toStdString()]() {
        Outcome out;
        try {
            out.value = parseJsonWithinDepth(utf8, "The JSON text");
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    Outcome outcome = co_await future;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    // A member is not moved implicitly on return; without std::move the whole JSON tree would be
    // copied.
    co_return std::move(outcome.value);
}

std::optional<qint64> idFromText(const QString& text) {
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // A failed conversion gives 0, which is also a valid number, so ok decides. A number beyond 64
    // bits fails as well.
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace varnel
