/*
 * Builds short texts such as ids, elapsed times and dated file names, and reads others such as
 * locale tags, release notes and version numbers. Utils has no fields, so its methods can be
 * called in any order on the one instance that utils() returns. The version comparison parses both
 * texts completely through parseVersion and versionNumber before it compares anything, so a part
 * refused there raises FormatError even when an earlier part already differs.
 */
#include "common/utils.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "common/datetime.h"
#include "common/errors.h"

namespace varnel {

QString Utils::id() const {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    QString out = QString::number(micros);
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < 8; ++i) {
        // bounded leaves out its limit, so the offset is 0 to 25 and the letter stays within a to
        // z. The letters tell apart ids made in the same microsecond.
        out += QChar(u'a' + static_cast<char16_t>(rng->bounded(26)));
    }
    return out;
}

QString Utils::uuidV4() const {
    quint8 bytes[16];
    auto* rng = QRandomGenerator::global();
    for (auto& b : bytes) {
        b = static_cast<quint8>(rng->bounded(256));
    }
    // The high half of byte 6 carries the version and the top two bits of byte 8 the variant; the
    // other bits stay random. For example 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = static_cast<quint8>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<quint8>((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
           hex.mid(20, 12);
}

QString Utils::getDateStringLast2(int n) const {
    const QString text = QStringLiteral("0") + QString::number(n);
    return text.right(2);
}

QString Utils::getTimeText(std::optional<qint64> milliseconds) const {
    if (!milliseconds) {
        return QStringLiteral("00:00:00");
    }
    const double seconds = static_cast<double>(*milliseconds) / 1000.0;
    const auto hours = static_cast<long long>(std::floor(seconds / 3600));
    // Must come before the hours are cut to two digits below, where 100 would read as "00".
    if (hours > 99) {
        return QStringLiteral("99:59:59");
    }
    // fmod drops the whole hours and, for the seconds, the whole minutes. 3725000 ms is 3725 s: 1
    // hour, 62.08 minutes leaving 2, and 5 seconds, so "01:02:05".
    const auto minutes = static_cast<int>(std::floor(std::fmod(seconds / 60, 60)));
    const auto secs = static_cast<int>(std::floor(std::fmod(seconds, 60)));
    return getDateStringLast2(static_cast<int>(hours)) + u':' + getDateStringLast2(minutes) + u':' +
           getDateStringLast2(secs);
}

QString Utils::getTimeDifference(const QDateTime& moment) const {
    return getTimeText(moment.msecsTo(QDateTime::currentDateTime()));
}

std::optional<QLocale> Utils::getLocaleForString(const std::optional<QString>& text) const {
    if (!text) {
        return std::nullopt;
    }
    const QStringList parts = text->split(u'_');
    switch (parts.size()) {
    case 1:
        return QLocale(QLocale::codeToLanguage(parts[0]));
    case 2:
        return QLocale(QLocale::codeToLanguage(parts[0]), QLocale::codeToTerritory(parts[1]));
    case 3:
        return QLocale(QLocale::codeToLanguage(parts[0]), QLocale::codeToScript(parts[1]),
                       QLocale::codeToTerritory(parts[2]));
    default:
        return std::nullopt;
    }
}

QString Utils::getLocalIpAddress(const std::vector<NetworkInterfaceInfo>& interfaces) const {
    auto hasIpv4 = [](const NetworkInterfaceInfo& i) {
        return std::any_of(i.addresses.begin(), i.addresses.end(),
                           [](const QString& a) { return !a.contains(u':'); });
    };
    std::vector<NetworkInterfaceInfo> sorted = interfaces;
    // Wi-Fi outranks the address family: a Wi-Fi interface with only IPv6 comes before a wired one
    // with IPv4. The sort is stable, so interfaces that tie keep the order of the caller's list.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
        if (a.isWifi != b.isWifi) {
            return a.isWifi;
        }
        return hasIpv4(a) && !hasIpv4(b);
    });
    for (const auto& i : sorted) {
        if (i.addresses.isEmpty()) {
            continue;
        }
        QStringList addresses = i.addresses;
        std::stable_sort(addresses.begin(), addresses.end(), [](const QString& a, const QString& b) {
            return !a.contains(u':') && b.contains(u':');
        });
        return addresses.first();
    }
    return QString();
}

QString Utils::logFile() const {
    return QStringLiteral("Varnel_") + show(QDateTime::currentDateTime()) + QStringLiteral(".log");
}

QString Utils::getBackupFileName() const {
    return QStringLiteral("Varnel_backup_") + show(QDateTime::currentDateTime()) + QStringLiteral(".zip");
}

QStringList Utils::parseReleaseBody(const QString& text) const {
    // "." does not cross a line end.
    static const QRegularExpression pattern(QStringLiteral("- \\s*([^\\n\\r]*)"));
    QStringList out;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QString line = it.next().captured(1);
        if (!line.isEmpty()) {
            out.append(line);
        }
    }
    return out;
}

namespace {
long long versionNumber(const QString& part, const QString& whole) {
    bool ok = false;
    const long long n = part.toLongLong(&ok, 10);
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    // Both tests are needed: ok is false for a number too large for long long, which the digit
    // pattern alone would let through.
    if (!ok || !digits.match(part).hasMatch()) {
        throw FormatError(("Invalid version: " + whole).toStdString());
    }
    return n;
}

struct Version {
    long long parts[3] = {0, 0, 0};
    long long build = 0;
};

Version parseVersion(const QString& text) {
    Version v;
    const qsizetype plus = text.indexOf(u'+');
    const QString main = plus < 0 ? text : text.left(plus);
    const QStringList parts = main.split(u'.');
    // Parts after the third are neither compared nor checked, while missing ones keep their 0. An
    // empty part, as at the end of "1.2.", is refused by versionNumber.
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        v.parts[i] = versionNumber(parts[i], text);
    }
    if (plus >= 0) {
        v.build = versionNumber(text.mid(plus + 1), text);
    }
    return v;
}
} // namespace

int Utils::compareVersions(const QString& a, const QString& b) const {
    const Version va = parseVersion(a);
    const Version vb = parseVersion(b);
    // The first difference decides, and parts compare as numbers: "1.10" is above "1.9". "1.2+10"
    // against "1.2.0+9" ties here and gives 1 by the build number.
    for (int i = 0; i < 3; ++i) {
        if (va.parts[i] != vb.parts[i]) {
            return va.parts[i] < vb.parts[i] ? -1 : 1;
        }
    }
    if (va.build != vb.build) {
        return va.build < vb.build ? -1 : 1;
    }
    return 0;
}

Utils& utils() {
    static Utils instance;
    return instance;
}

} // namespace varnel
