/*
 * Turns a connection record into the strings its row, chips and detail view show, and a log level
 * into a colour. The row texts build on each other: rowLabels() takes its first chip from
 * rowRuleText(), while sourceText() and detailEntries() share trafficAmount(). Nothing is cached,
 * so each call reflects the record and language of that moment.
 */
#include "ui/app/connections/tracker_texts.h"

#include "common/datetime.h"
#include "common/num.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "theme/color_ext.h"

namespace varnel::ui::connections {

QString rowRuleText(const TrackerInfo& info) {
    const QString rule = info.rule.trimmed();
    if (rule.isEmpty()) {
        return QString();
    }
    const QString payload = info.rulePayload.trimmed();
    // A rule "Domain " with payload " a.org" gives "Domain(a.org)"; a payload without a rule was
    // already dropped above.
    return payload.isEmpty() ? rule : rule + u'(' + payload + u')';
}

QString trafficAmount(qint64 bytes) {
    const TrafficText t = traffic(static_cast<double>(bytes));
    return t.value + t.unit;
}

QString sourceText(const TrackerInfo& info, const QDateTime& now) {
    AppLocalizations& l10n = AppLocalizations::instance();
    const RelativeTime age = lastUpdateTimeDesc(info.start, now);
    // "justNow" is a text without a number; the other keys need the count to fill in their text.
    QString text =
        age.key == QLatin1String("justNow") ? l10n.text(age.key) : l10n.textWithCount(age.key, age.count);
    text += QStringLiteral(" · ");
    const QString process = info.progressText();
    if (!process.isEmpty()) {
        text += process + QStringLiteral(" · ");
    }
    text += trafficAmount(info.upload) + QStringLiteral(" ↑ ") + trafficAmount(info.download) +
            QStringLiteral(" ↓");
    return text;
}

QList<RowLabel> rowLabels(const TrackerInfo& info) {
    QList<RowLabel> labels;
    const QString rule = rowRuleText(info);
    if (!rule.isEmpty()) {
        // This chip reads differently from its keyword: the label is for the reader, while the
        // keyword must be the bare rule text.
        labels.append({labelled(AppLocalizations::instance().text(QStringLiteral("rule")), rule), rule});
    }
    for (const QString& chain : info.chains) {
        labels.append({chain, chain});
    }
    return labels;
}

QList<DetailEntry> detailEntries(const TrackerInfo& info) {
    const Metadata& m = info.metadata;
    QList<DetailEntry> out;
    auto add = [&out](const char* key, const QString& value) {
        out.append({QString::fromLatin1(key), value});
    };
    auto withPort = [](const QString& address, const QString& port) {
        return port.isEmpty() ? address : address + u':' + port;
    };

    // The order of these calls is the order in which the view shows the entries.
    add("creationTime", showFull(info.start));
    // Unlike the row, the detail keeps the texts as the core sent them: nothing is trimmed.
    const QString process = m.uid != 0 ? m.process + u'(' + QString::number(m.uid) + u')' : m.process;
    // A uid of 0 adds no suffix. A uid of 1000 with an empty process name gives "(1000)", which is
    // not empty and so is still listed.
    if (!process.isEmpty()) {
        add("process", process);
    }
    add("networkType", m.network);
    // Network type and rule are added without a test for emptiness, so their entries appear for
    // every record.
    add("rule", info.rulePayload.isEmpty() ? info.rule : info.rule + u'(' + info.rulePayload + u')');
    if (!m.host.isEmpty()) {
        add("host", m.host);
    }
    if (!m.sourceIP.isEmpty()) {
        add("source", withPort(m.sourceIP, m.sourcePort));
    }
    if (!m.destinationIP.isEmpty()) {
        add("destination", withPort(m.destinationIP, m.destinationPort));
    }
    add("upload", trafficAmount(info.upload));
    add("download", trafficAmount(info.download));
    if (!m.destinationGeoIP.isEmpty()) {
        add("destinationGeoIP", m.destinationGeoIP.join(u' '));
    }
    if (!m.destinationIPASN.isEmpty()) {
        add("destinationIPASN", m.destinationIPASN);
    }
    // The mode is optional and may be dereferenced only after this test.
    if (m.dnsMode) {
        add("dnsMode", enumNameQ(*m.dnsMode));
    }
    if (!m.specialProxy.isEmpty()) {
        add("specialProxy", m.specialProxy);
    }
    if (!m.specialRules.isEmpty()) {
        add("specialRules", m.specialRules);
    }
    if (!m.remoteDestination.isEmpty()) {
        add("remoteDestination", m.remoteDestination);
    }
    return out;
}

QColor logLevelColor(LogLevel level) {
    // There is no default case, so a compiler can warn when a new level is not handled; the return
    // at the end serves values outside the enumeration.
    switch (level) {
    case LogLevel::debug:
        return QColor(0xBD, 0xBD, 0xBD); // grey 400
    case LogLevel::info:
        return QColor();
    case LogLevel::warning:
        return theme::darken(QColor(0xFF, 0xAB, 0x40)); // orange accent, darkened
    case LogLevel::error:
        return QColor(0xFF, 0x52, 0x52); // red accent
    case LogLevel::silent:
        return QColor(0x61, 0x61, 0x61); // grey 700
    }
    return QColor();
}

} // namespace varnel::ui::connections
