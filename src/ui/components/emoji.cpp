/*
 * Finds emoji sequences in a text and cuts it into alternating stretches of plain text and single
 * emoji. The matcher works on code points and reports how many belong to the emoji at a position;
 * the splitter walks the text with it and gathers what lies between matches. The QML helper turns
 * the resulting runs into a list of maps or into styled markup. Joined in order, the runs' texts
 * give back the input.
 */
#include "ui/components/emoji.h"

#include <QVariantMap>

#include <algorithm>

namespace varnel::ui {

namespace {

bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}
bool isSkinTone(char32_t c) {
    return c >= 0x1F3FB && c <= 0x1F3FF;
}
bool isTag(char32_t c) {
    return c >= 0xE0020 && c <= 0xE007E;
}

// Regional indicators and skin tones lie inside the first range but are excluded, so neither
// starts an emoji by itself.
bool isPictographic(char32_t c) {
    if (c >= 0x1F000 && c <= 0x1FAFF)
        return !isRegionalIndicator(c) && !isSkinTone(c);
    if (c >= 0x2600 && c <= 0x27BF)
        return true;
    static const char32_t singles[] = {0x00A9, 0x00AE, 0x203C, 0x2049, 0x2122, 0x2139, 0x231A, 0x231B,
                                       0x2328, 0x23CF, 0x24C2, 0x25B6, 0x25C0, 0x2934, 0x2935, 0x2B50,
                                       0x2B55, 0x3030, 0x303D, 0x3297, 0x3299, 0x2B1B, 0x2B1C};
    for (char32_t s : singles)
        if (c == s)
            return true;
    return (c >= 0x2194 && c <= 0x2199) || (c >= 0x21A9 && c <= 0x21AA) || (c >= 0x23E9 && c <= 0x23F3) ||
           (c >= 0x23F8 && c <= 0x23FA) || (c >= 0x25AA && c <= 0x25AB) || (c >= 0x25FB && c <= 0x25FE) ||
           (c >= 0x2B05 && c <= 0x2B07);
}

bool isKeycapBase(char32_t c) {
    return (c >= '0' && c <= '9') || c == '#' || c == '*';
}

// Length in code points of the emoji starting at i, or 0.
size_t matchAt(const std::u32string& s, size_t i) {
    const size_t n = s.size();
    // Reads past the end give 0, which no test here accepts, so the lookahead needs no bounds
    // checks.
    auto at = [&](size_t k) -> char32_t { return k < n ? s[k] : 0; };
    // Keycap: base, optional VS16, enclosing keycap.
    if (isKeycapBase(at(i))) {
        // "1", U+FE0F, U+20E3 gives length 3, and without the selector 2; a plain digit gives 0
        // and stays text.
        size_t k = i + 1;
        if (at(k) == 0xFE0F)
            ++k;
        return at(k) == 0x20E3 ? k + 1 - i : 0;
    }
    // Indicators pair up from the left, so four in a row make two flags and an odd one left over
    // stays text.
    if (isRegionalIndicator(at(i)))
        return isRegionalIndicator(at(i + 1)) ? 2 : 0;
    if (!isPictographic(at(i)))
        return 0;
    size_t k = i + 1;
    // Tag sequence (subdivision flags): tags then the cancel tag.
    if (isTag(at(k))) {
        while (isTag(at(k)))
            ++k;
        if (at(k) == 0xE007F)
            ++k;
        return k - i;
    }
    auto element = [&](size_t& p) {
        if (at(p) == 0xFE0F || isSkinTone(at(p)))
            ++p;
    };
    element(k);
    // A joiner is taken only with a pictograph after it, so a trailing one stays outside the
    // emoji. Three pictographs with two joiners between them move k from 1 to 3 to 5, one run of
    // five code points.
    while (at(k) == 0x200D && isPictographic(at(k + 1))) {
        k += 2;
        element(k);
    }
    return k - i;
}

} // namespace

std::vector<TextRun> splitEmoji(const QString& text) {
    // Below U+00A9 nothing starts an emoji (a keycap's digit needs the enclosing keycap after it).
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0xA9; })) {
        if (text.isEmpty())
            return {};
        return {{text, false}};
    }
    // Many emoji take two UTF-16 units, so the text is matched as whole code points.
    const std::u32string s = text.toStdU32String();
    std::vector<TextRun> runs;
    size_t last = 0, i = 0;
    while (i < s.size()) {
        const size_t len = matchAt(s, i);
        if (len == 0) {
            ++i;
            continue;
        }
        // When two emoji touch, last equals i and no empty run is added between them.
        if (last < i)
            runs.push_back({QString::fromStdU32String(s.substr(last, i - last)), false});
        runs.push_back({QString::fromStdU32String(s.substr(i, len)), true});
        i += len;
        last = i;
    }
    if (last < s.size())
        runs.push_back({QString::fromStdU32String(s.substr(last)), false});
    return runs;
}

QVariantList EmojiHelper::runs(const QString& text) const {
    QVariantList out;
    for (const TextRun& r : splitEmoji(text))
        out.append(QVariantMap{{QStringLiteral("text"), r.text}, {QStringLiteral("emoji"), r.emoji}});
    return out;
}

QString EmojiHelper::styled(const QString& text, const QString& emojiFamily) const {
    QString out;
    for (const TextRun& r : splitEmoji(text)) {
        // Escaping comes first; done after, it would turn the inserted line break tags into
        // visible text.
        const QString escaped = r.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // Both arguments go into one arg call, so a "%1" within the family name or the text is not
        // substituted again.
        if (r.emoji)
            out += QStringLiteral("<font face=\"%1\">%2</font>").arg(emojiFamily.toHtmlEscaped(), escaped);
        else
            out += escaped;
    }
    return out;
}

} // namespace varnel::ui
