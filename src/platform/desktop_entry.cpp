/*
 * Reads and edits desktop-entry text line by line, without touching files. Reading and writing
 * share the same idea of a group: it runs from its bracketed header to the next header, and lines
 * starting with "#" never count as keys. Values pass through groupValue and setGroupValue in raw
 * form, so escaping is left to execArgument when writing and to entryValue when reading.
 */
#include "platform/desktop_entry.h"

namespace varnel::platform::xdg {

// For example /opt/a$b becomes "/opt/a\\$b", and a single backslash becomes four: doubled once for
// the quotes and once more for the string value.
QString execArgument(const QString& argument) {
    // Inside a quoted Exec argument, '"', '`', '$' and '\' take a backslash; the Exec value is itself a
    // string value, whose own escape doubles every backslash again. A literal '%' is written "%%".
    QString quoted;
    quoted.reserve(argument.size() + 8);
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$') {
            quoted += QStringLiteral("\\\\");
            quoted += c;
        } else if (c == u'\\') {
            quoted += QStringLiteral("\\\\\\\\");
        } else if (c == u'%') {
            quoted += QStringLiteral("%%");
        } else if (c == u'\n') {
            quoted += QStringLiteral("\\n");
        } else {
            quoted += c;
        }
    }
    return u'"' + quoted + u'"';
}

namespace {

// Undoes one level only, the string value's. The text \\$ becomes \$, whose remaining backslash
// belongs to the Exec quoting. An unknown pair keeps its backslash, and so does a lone one at the
// end.
QString unescapeString(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar n = raw[++i];
            if (n == u's') {
                out += u' ';
            } else if (n == u'n') {
                out += u'\n';
            } else if (n == u't') {
                out += u'\t';
            } else if (n == u'r') {
                out += u'\r';
            } else if (n == u'\\') {
                out += u'\\';
            } else {
                out += u'\\';
                out += n;
            }
        } else {
            out += c;
        }
    }
    return out;
}

bool isGroupHeader(const QString& trimmed) {
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

} // namespace

// The first match wins. If a group header occurs twice, both stretches are searched.
std::optional<QString> groupValue(const QString& content, const QString& group, const QString& key) {
    const QString header = u'[' + group + u']';
    bool inGroup = false;
    const QStringList lines = content.split(u'\n');
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (isGroupHeader(trimmed)) {
            inGroup = trimmed == header;
            continue;
        }
        if (!inGroup || trimmed.startsWith(u'#')) {
            continue;
        }
        const qsizetype eq = trimmed.indexOf(u'=');
        // Splits at the first "=", so the value may contain more of them. A line without "=" or
        // with nothing before it is passed over, and a localized key such as Name[de] does not
        // match Name.
        if (eq > 0 && trimmed.left(eq).trimmed() == key) {
            return trimmed.mid(eq + 1).trimmed();
        }
    }
    return std::nullopt;
}

std::optional<QString> entryValue(const QString& content, const QString& key) {
    const auto raw = groupValue(content, QStringLiteral("Desktop Entry"), key);
    if (!raw) {
        return std::nullopt;
    }
    return unescapeString(*raw);
}

// The value goes in as given, so the caller must escape it first. Only the first group with this
// header is edited.
QString setGroupValue(const QString& content, const QString& group, const QString& key,
                      const QString& value) {
    const QString header = u'[' + group + u']';
    QStringList lines = content.isEmpty() ? QStringList() : content.split(u'\n');
    // A trailing newline leaves an empty last element; put it back at the end.
    const bool trailingNewline = !lines.isEmpty() && lines.last().isEmpty();
    if (trailingNewline) {
        lines.removeLast();
    }
    const QString assignment = key + u'=' + value;
    qsizetype groupStart = -1;
    qsizetype groupEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (isGroupHeader(trimmed)) {
            // Any header after the wanted one closes the group, whatever its name; without one the
            // group runs to the last line.
            if (groupStart >= 0) {
                groupEnd = i;
                break;
            }
            if (trimmed == header) {
                groupStart = i;
            }
        }
    }
    if (groupStart < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) {
            lines.append(QString());
        }
        lines.append(header);
        lines.append(assignment);
    } else {
        bool replaced = false;
        for (qsizetype i = groupStart + 1; i < groupEnd; ++i) {
            const QString trimmed = lines[i].trimmed();
            const qsizetype eq = trimmed.indexOf(u'=');
            if (!trimmed.startsWith(u'#') && eq > 0 && trimmed.left(eq).trimmed() == key) {
                lines[i] = assignment;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            // After the group's last non-empty line, so a blank separator line stays between groups.
            qsizetype insertAt = groupEnd;
            // With the lines [A], x=1, an empty one and [B], insertAt moves from 3 to 2 and the
            // key lands right under x=1. The lower bound keeps it below the header even in an
            // empty group.
            while (insertAt > groupStart + 1 && lines[insertAt - 1].trimmed().isEmpty()) {
                --insertAt;
            }
            lines.insert(insertAt, assignment);
        }
    }
    // The result ends in a line feed even when the content had none.
    return lines.join(u'\n') + u'\n';
}

} // namespace varnel::platform::xdg
