/*
 * Reads a suggested file name out of a header value and finds a free label when a profile's own is
 * taken. The header text goes through one forward-only parser into a map with lower-cased names,
 * from which filename* is tried before filename; only the former is percent-decoded. On the label
 * side, copyAndAddProfile asks getOverwriteLabel for the next counter until no other profile has
 * the candidate.
 */
#include "bridge/profile/profile_labels.h"

#include <QMap>
#include <QRegularExpression>

#include "common/errors.h"

namespace varnel {

namespace {

// Adds one to a decimal text of any length.
QString incrementDecimal(const QString& digits) {
    QString out = digits;
    // Carries from the right: in 199 both nines turn to 0 and the 1 becomes 2, giving 200. Working
    // on text avoids integer overflow for long counters.
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] != QLatin1Char('9')) {
            out[i] = QChar(out[i].unicode() + 1);
            return out;
        }
        out[i] = QLatin1Char('0');
    }
    // Reached when there was no digit below nine: 99 has become 00 and gains a leading 1, giving
    // 100.
    return QLatin1Char('1') + out;
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// A header value: a leading value, then "; name=value" parameters (token or quoted string). A
// parameter without "=" is kept with no value.
QMap<QString, std::optional<QString>> parseHeaderParameters(const QString& text) {
    // A repeated name keeps its last value, because insert replaces the earlier one.
    QMap<QString, std::optional<QString>> params;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (pos < n && isBlank(text[pos])) {
            ++pos;
        }
    };
    auto fail = [] { throw FormatError("Invalid header value"); };
    skipBlanks();
    while (pos < n && text[pos] != QLatin1Char(';')) {
        ++pos; // the leading value
    }
    while (pos < n) {
        // After a parameter only blanks may come before the next semicolon: in "x; a=b c" the
        // parser stops at c and raises FormatError.
        if (text[pos] != QLatin1Char(';')) {
            fail();
        }
        ++pos;
        skipBlanks();
        if (pos >= n) {
            break;
        }
        const qsizetype nameStart = pos;
        while (pos < n && text[pos] != QLatin1Char('=') && text[pos] != QLatin1Char(';') &&
               !isBlank(text[pos])) {
            ++pos;
        }
        const QString name = text.mid(nameStart, pos - nameStart).toLower();
        skipBlanks();
        if (pos >= n || text[pos] == QLatin1Char(';')) {
            // The position stays on the semicolon, or at the end, which is what the top of the
            // loop expects.
            params.insert(name, std::nullopt);
            continue;
        }
        if (text[pos] != QLatin1Char('=') || name.isEmpty()) {
            fail();
        }
        ++pos;
        skipBlanks();
        QString value;
        if (pos < n && text[pos] == QLatin1Char('"')) {
            ++pos;
            bool closed = false;
            while (pos < n) {
                const QChar c = text[pos++];
                if (c == QLatin1Char('\\')) {
                    if (pos >= n) {
                        fail();
                    }
                    // The character after a backslash is taken literally, so an escaped quote
                    // joins the value instead of closing it.
                    value += text[pos++];
                } else if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed) {
                fail();
            }
        } else {
            const qsizetype start = pos;
            while (pos < n && text[pos] != QLatin1Char(';') && !isBlank(text[pos])) {
                ++pos;
            }
            value = text.mid(start, pos - start);
        }
        skipBlanks();
        params.insert(name, value);
    }
    return params;
}

QString strictPercentDecode(const QString& text) {
    const QByteArray raw = text.toUtf8();
    // fromPercentEncoding reports no malformed escape, so each percent sign must be checked for
    // two hex digits first: "%zz", or "%4" at the end, raises FormatError.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%') {
            if (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                throw FormatError("Invalid percent escape in file name");
            }
        }
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

} // namespace

QString getOverwriteLabel(const QString& label) {
    // Anchored at the end, so only a closing counter is raised: "Home(1)(2)" becomes "Home(1)(3)",
    // while "Home(x)" becomes "Home(x)(1)".
    static const QRegularExpression counter(QStringLiteral(R"(\((\d+)\)$)"));
    const auto match = counter.match(label);
    if (match.hasMatch()) {
        return label.left(match.capturedStart()) + QLatin1Char('(') + incrementDecimal(match.captured(1)) +
               QLatin1Char(')');
    }
    return label + QStringLiteral("(1)");
}

std::optional<QString> getFileNameForDisposition(const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    const auto params = parseHeaderParameters(*value);
    if (auto it = params.find(QStringLiteral("filename*")); it != params.end() && it.value()) {
        // "UTF-8''a%20b.yaml" splits into "UTF-8" and "a%20b.yaml", and the second piece decodes
        // to "a b.yaml". A value without two adjacent quotes falls through to filename.
        const QStringList pieces = it.value()->split(QStringLiteral("''"));
        if (pieces.size() >= 2) {
            return strictPercentDecode(pieces[1]);
        }
    }
    if (auto it = params.find(QStringLiteral("filename")); it != params.end()) {
        return it.value();
    }
    return std::nullopt;
}

std::optional<Profile> ProfilesExt::getProfile(const QList<Profile>& profiles, std::optional<qint64> id) {
    return findProfile(profiles, id);
}

VM2<QList<Profile>, Profile> ProfilesExt::copyAndAddProfile(const QList<Profile>& profiles,
                                                            const Profile& profile) {
    QList<Profile> list = profiles;
    qsizetype index = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == profile.id) {
            index = i;
            break;
        }
    }
    auto takenByOther = [&](const QString& label) {
        for (const Profile& other : profiles) {
            // The profile's own entry is passed over by its id, so saving it again under the same
            // label is no clash.
            if (other.id != profile.id && other.label == label) {
                return true;
            }
        }
        return false;
    };
    QString label = profile.label;
    bool renamed = false;
    QString candidate =
        profile.label.trimmed().isEmpty() ? QString::number(profile.id) : profile.label.trimmed();
    // Each turn raises the counter, so a finite list cannot hold the loop forever. With "Home" and
    // "Home(1)" taken, "Home" moves to "Home(1)" and then to "Home(2)".
    while (takenByOther(candidate)) {
        renamed = true;
        label = getOverwriteLabel(candidate);
        candidate = label.trimmed().isEmpty() ? QString::number(profile.id) : label.trimmed();
    }
    // Without a clash the label is stored as given; trimming and the id fallback only shape the
    // candidate.
    const Profile stored = renamed ? profile.copyWith({.label = label}) : profile;
    if (index >= 0) {
        list[index] = stored;
    } else {
        list.append(stored);
    }
    return {list, stored};
}

} // namespace varnel
