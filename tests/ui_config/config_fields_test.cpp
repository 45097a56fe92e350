// The configuration rows' writes: each field name replaces its record by a copy in which that field
// alone differs, values of the wrong kind write nothing, and the few writes of several fields at once
// (ports, DNS reset, geo addresses) keep everything else.

#include <QSignalSpy>
#include <QVariantList>
#include <QVariantMap>

#include "state/containers/settings.h"
#include "state/qml/to_variant.h"
#include "ui/app/config/config_field.h"
#include "ui/app/config/config_fields.h"

using namespace varnel;
using namespace varnel::ui::config;

namespace {

// The keys of two QML forms of a record whose values differ.
QStringList differingKeys(const QVariantMap& a, const QVariantMap& b) {
    // Walks the keys of `a`. One missing from `b` reads as an invalid value there and is reported,
    // while one found only in `b` is not. Both maps are therefore expected to be forms of the same
    // record type. QVariantMap is sorted, so the result is in key order.
    QStringList out;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (b.value(it.key()) != it.value()) {
            out << it.key();
        }
    }
    return out;
}

// The path of the one field that differs ("dns.fallbackFilter.geoip"), descending into the sections;
// empty when nothing or more than one field differs at some level.
QString changedPath(const QVariantMap& before, const QVariantMap& after) {
    // Works one level at a time. If only geoip in the fallback filter differs, the top level finds
    // "dns", the next "fallbackFilter" and the last "geoip", joined on the way back to
    // "dns.fallbackFilter.geoip".
    const QStringList keys = differingKeys(before, after);
    if (keys.size() != 1) {
        // Two or more differences give a marker that lists the keys, such as "<several:
        // ipv6,port>". It equals no field name, so the comparison fails and its output shows what
        // else was changed.
        return keys.isEmpty() ? QString() : QStringLiteral("<several: %1>").arg(keys.join(QLatin1Char(',')));
    }
    const QString key = keys.first();
    const QVariant a = before.value(key);
    const QVariant b = after.value(key);
    // Only these three keys are sections whose members have rows of their own. A map such as hosts
    // is written as a whole, so its own key is the full path and its entries must not be descended
    // into.
    if ((key == QStringLiteral("dns") || key == QStringLiteral("fallbackFilter") ||
         key == QStringLiteral("geoXUrl")) &&
        a.typeId() == QMetaType::QVariantMap) {
        // An empty inner path is passed up as empty, so that no half path such as "dns." is built.
        const QString inner = changedPath(a.toMap(), b.toMap());
        return inner.isEmpty() ? QString() : key + QLatin1Char('.') + inner;
    }
    return key;
}

// Builds a list of key and value maps and not a single QVariantMap, because that would sort the
// entries and lose the order the tests want to check.
QVariantList entries(std::initializer_list<std::pair<const char*, const char*>> list) {
    QVariantList out;
    for (const auto& [k, v] : list) {
        out << QVariantMap{{QStringLiteral("key"), QString::fromUtf8(k)},
                           {QStringLiteral("value"), QString::fromUtf8(v)}};
    }
    return out;
}

// A separate readBack is needed where the stored form differs from what was handed over: the text
// "-5" reads back as the number -5, and the double 8080.0 as a qint64.
struct FieldCase {
    const char* field;
    QVariant written;  // what a dialog, switch or page hands over
    QVariant readBack; // what the row then shows (invalid: the written value)
};

// One case per field, each a value other than the default.
const std::vector<FieldCase>& fieldCases() {
    // The order of this table matters. The test collects the names as it goes and compares them
    // with fieldNames() as lists, so a new field needs exactly one case here, at the same position
    // as there.
    static const std::vector<FieldCase> cases = {
        {"logLevel", QStringLiteral("debug"), {}},
        {"globalUa", QStringLiteral("KestrixDesk/1.4.2"), {}},
        {"keepAliveInterval", QStringLiteral("-5"), qint64(-5)}, // the input row hands its text over
        {"hosts", entries({{"b.test", "127.0.0.2"}, {"a.test", "127.0.0.1"}}), {}},
        {"ipv6", true, {}},
        {"allowLan", true, {}},
        {"unifiedDelay", false, {}},
        {"findProcessMode", QStringLiteral("off"), {}},
        {"tcpConcurrent", false, {}},
        {"geodataLoader", QStringLiteral("standard"), {}},
        {"externalController", QStringLiteral("open"), {}},
        {"mixedPort", 7891, qint64(7891)},
        {"port", 8080.0, qint64(8080)}, // QML numbers are doubles
        {"socksPort", 1080, qint64(1080)},
        {"redirPort", 7892, qint64(7892)},
        {"tproxyPort", 7893, qint64(7893)},
        {"geoAutoUpdate", false, {}},
        {"geoUpdateInterval", QStringLiteral("1"), qint64(1)},
        {"dns.enable", false, {}},
        {"dns.listen", QStringLiteral("   "), {}}, // blanks are a listen address like any other
        {"dns.preferH3", true, {}},
        {"dns.useHosts", false, {}},
        {"dns.useSystemHosts", false, {}},
        {"dns.respectRules", true, {}},
        {"dns.ipv6", true, {}},
        {"dns.defaultNameserver", QVariantList{QStringLiteral("10.0.0.53")},
         QStringList{QStringLiteral("10.0.0.53")}},
        {"dns.enhancedMode", QStringLiteral("redirHost"), {}},
        {"dns.fakeIpRange", QStringLiteral("10.8.0.1/16"), {}},
        {"dns.fakeIpFilter", QVariantList{}, QStringList{}}, // an emptied list stays empty
        {"dns.nameserverPolicy", entries({{"+.corp.test", "10.0.0.1;10.0.0.2"}}), {}},
        {"dns.nameserver",
         QVariantList{QStringLiteral("https://a.test/dns-query"), QStringLiteral("tls://10.0.0.9")},
         QStringList{QStringLiteral("https://a.test/dns-query"), QStringLiteral("tls://10.0.0.9")}},
        {"dns.fallback", QStringList{QStringLiteral("tls://10.0.0.8")},
         QStringList{QStringLiteral("tls://10.0.0.8")}},
        {"dns.proxyServerNameserver", QVariantList{QStringLiteral("10.0.0.7")},
         QStringList{QStringLiteral("10.0.0.7")}},
        {"dns.fallbackFilter.geoip", false, {}},
        {"dns.fallbackFilter.geoipCode", QStringLiteral("cn"), {}}, // kept in lower case
        {"dns.fallbackFilter.geosite", QVariantList{}, QStringList{}},
        {"dns.fallbackFilter.ipcidr", QVariantList{QStringLiteral("not a cidr")},
         QStringList{QStringLiteral("not a cidr")}},
        {"dns.fallbackFilter.domain", QVariantList{QStringLiteral("+.a.test")},
         QStringList{QStringLiteral("+.a.test")}},
        {"geoXUrl.mmdb", QStringLiteral("https://g.test/mmdb"), {}},
        {"geoXUrl.asn", QStringLiteral("https://g.test/asn"), {}},
        {"geoXUrl.geoip", QStringLiteral("https://g.test/geoip"), {}},
        {"geoXUrl.geosite", QStringLiteral("https://g.test/geosite"), {}},
        {"app.testUrl", QStringLiteral("https://probe.test/generate_204"), {}},
        {"network.appendSystemDns", true, {}},
        {"overrideDns", true, {}},
    };
    return cases;
}

} // namespace

TEST(ConfigFields, EachFieldWritesACopyInWhichOnlyThatFieldDiffers) {
    QStringList covered;
    // These defaults are never changed: each case writes into a copy, so no case can influence a
    // later one.
    const KestrixConfig patch;
    const AppSettingProps app;
    const NetworkProps network;
    for (const FieldCase& c : fieldCases()) {
        const QString field = QString::fromLatin1(c.field);
        SCOPED_TRACE(c.field);
        covered << field;
        // The section decides which record the field belongs to, and so which pair of read and
        // write functions is tested. A name without a section stops the test here, before the
        // optional is dereferenced.
        const std::optional<FieldSection> section = fieldSection(field);
        ASSERT_TRUE(section);
        const QVariant expected = c.readBack.isValid() ? c.readBack : c.written;
        switch (*section) {
        case FieldSection::patch: {
            const std::optional<KestrixConfig> next = writePatchField(patch, field, c.written);
            ASSERT_TRUE(next);
            // Comparing the QML forms of the old and new record finds a stray change in any member
            // shown there. The path found must equal the row's own name, for example "dns.listen".
            EXPECT_EQ(changedPath(state::toVariant(patch).toMap(), state::toVariant(*next).toMap()), field);
            EXPECT_EQ(readPatchField(*next, field), expected);
            EXPECT_NE(readPatchField(patch, field), expected) << "the case must change the default";
            // Written again from what the row shows: the same record (a row never drifts).
            EXPECT_EQ(writePatchField(*next, field, readPatchField(*next, field)), next);
            break;
        }
        case FieldSection::appSetting: {
            const std::optional<AppSettingProps> next = writeAppSettingField(app, field, c.written);
            ASSERT_TRUE(next);
            // The row's name carries the prefix "app.", while the record's own key is plain
            // "testUrl". The key is therefore spelled out here and not taken from `field`.
            EXPECT_EQ(differingKeys(state::toVariant(app).toMap(), state::toVariant(*next).toMap()),
                      QStringList{QStringLiteral("testUrl")});
            EXPECT_EQ(readAppSettingField(*next, field), expected);
            break;
        }
        case FieldSection::network: {
            const std::optional<NetworkProps> next = writeNetworkField(network, field, c.written);
            ASSERT_TRUE(next);
            // As with the app settings, the record's key has no prefix: "network.appendSystemDns"
            // must show up as "appendSystemDns".
            EXPECT_EQ(differingKeys(state::toVariant(network).toMap(), state::toVariant(*next).toMap()),
                      QStringList{QStringLiteral("appendSystemDns")});
            EXPECT_EQ(readNetworkField(*next, field), expected);
            break;
        }
        // The override is a single flag and not a member of a record, so there is no copy to
        // compare; the case still counts towards the list of covered names.
        case FieldSection::overrideDns:
            EXPECT_EQ(field, QStringLiteral("overrideDns"));
            break;
        }
    }
    // Every row's field has its case.
    EXPECT_EQ(covered, fieldNames());
}

TEST(ConfigFields, ValuesOfTheWrongKindAndUnknownNamesWriteNothing) {
    const KestrixConfig patch;
    // Many rows are near misses that a loose QVariant conversion would let through: the text
    // "true" and the number 1 for a switch, 2.5 for a whole number, 53 for a text. The port of
    // twenty nines is made of digits but exceeds the range of qint64.
    const struct {
        const char* field;
        QVariant value;
    } cases[] = {
        {"ipv6", QStringLiteral("true")},
        {"ipv6", QVariant()}, // a dismissed dialog hands over undefined
        {"logLevel", QStringLiteral("verbose")},
        {"logLevel", QVariant()},
        {"keepAliveInterval", QStringLiteral("thirty")},
        {"keepAliveInterval", 2.5},
        {"mixedPort", QStringLiteral("99999999999999999999")},
        {"dns.listen", 53},
        {"dns.nameserver", QVariantList{1, 2}},
        {"dns.nameserverPolicy", QVariantList{QStringLiteral("no entry")}},
        {"hosts", QStringLiteral("a.test=127.0.0.1")},
        {"dns.enhancedMode", QStringLiteral("fake-ip")}, // rows hand over value names, not stored texts
        {"dns.fallbackFilter.geoip", 1},
        {"noSuchField", true},
        {"dns", true},
    };
    for (const auto& c : cases) {
        // toString() gives an empty text for lists and for undefined, so the trace of such a row
        // shows the field name alone.
        SCOPED_TRACE(std::string(c.field) + " " + c.value.toString().toStdString());
        EXPECT_FALSE(writePatchField(patch, QString::fromLatin1(c.field), c.value));
    }
    // The other two records follow the same rule: undefined and a text in place of a switch give
    // no new record, so the caller has nothing to store.
    EXPECT_FALSE(writeAppSettingField(AppSettingProps(), QStringLiteral("app.testUrl"), QVariant()));
    EXPECT_FALSE(
        writeNetworkField(NetworkProps(), QStringLiteral("network.appendSystemDns"), QStringLiteral("on")));
    // "dns" is the name of a whole section, not of a row, so it must not be mistaken for a field.
    EXPECT_FALSE(fieldSection(QStringLiteral("dns")));
}

TEST(ConfigFields, TheUserAgentIsNoneForDefaultAndNeverTheTextDefault) {
    // Starts with a user agent set, so that clearing it is a visible change; from the default
    // record a write that did nothing would look the same.
    KestrixConfig patch =
        KestrixConfig().copyWith({.globalUa = std::optional<QString>(QStringLiteral("X/1"))});
    const QString ua = QStringLiteral("globalUa");
    // QML null, undefined and a null string all mean "none" here. For this field undefined is a
    // real write that clears the value, whereas for "logLevel" or "ipv6" it writes nothing, so a
    // shared early exit for invalid values would break it.
    for (const QVariant& none : {QVariant::fromValue(nullptr), QVariant(), QVariant(QString())}) {
        const std::optional<KestrixConfig> next = writePatchField(patch, ua, none);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->globalUa, std::nullopt);
        EXPECT_TRUE(readPatchField(*next, ua).isNull());
    }
    EXPECT_EQ(writePatchField(KestrixConfig(), ua, QStringLiteral("Y/2"))->globalUa, QStringLiteral("Y/2"));
}

TEST(ConfigFields, MapsKeepTheOrderThePageGaveBack) {
    // The keys are deliberately out of alphabetical order. A container that sorts would give a, m,
    // z in place of z, a, m and fail the comparison below.
    const QVariant map = entries({{"z.test", "1"}, {"a.test", "2"}, {"m.test", "3"}});
    const std::optional<KestrixConfig> next = writePatchField(KestrixConfig(), QStringLiteral("hosts"), map);
    ASSERT_TRUE(next);
    QStringList keys;
    for (const auto& [key, value] : next->hosts) {
        keys << key;
    }
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("z.test"), QStringLiteral("a.test"), QStringLiteral("m.test")}));
    EXPECT_EQ(readPatchField(*next, QStringLiteral("hosts")), map);
    // [key, value] pairs read the same.
    const QVariantList pairs{QVariant(QVariantList{QStringLiteral("k"), QStringLiteral("v")})};
    EXPECT_EQ(writePatchField(KestrixConfig(), QStringLiteral("hosts"), pairs)->hosts,
              (TextMap{{QStringLiteral("k"), QStringLiteral("v")}}));
}

TEST(ConfigFields, PortsDnsResetAndGeoAddressesKeepEveryOtherField) {
    // Values other than the defaults are placed in the top level, the DNS section, its fallback
    // filter and the tun section. A helper that rebuilt the record from defaults would lose at
    // least one of them.
    KestrixConfig patch = KestrixConfig().copyWith({.allowLan = true, .hosts = TextMap{{"a", "b"}}});
    // Each step copies the result of the one before, so the earlier edits have to survive the
    // later ones.
    patch = patch.copyWithDns(
        {.listen = QStringLiteral("1.2.3.4:53"), .fakeIpRange = QStringLiteral("10.0.0.1/8")});
    patch = patch.copyWithFallbackFilter({.geoipCode = QStringLiteral("DE")});
    patch = patch.copyWithTun({.enable = true});

    // The arguments run mixed, port, socks, redir, tproxy: the third, 49151, lands in socksPort
    // and the fifth, 2000, in tproxyPort. Five plain numbers are easy to swap, which is why three
    // different values are used.
    const KestrixConfig ports = withPorts(patch, 1024, 0, 49151, 0, 2000);
    EXPECT_EQ(ports,
              patch.copyWith(
                  {.mixedPort = 1024, .socksPort = 49151, .port = 0, .redirPort = 0, .tproxyPort = 2000}));

    // The listen address, the fake IP range and the filter's "DE" all go at once, because the
    // filter is part of dns. allowLan, hosts and tun lie outside it and stay.
    const KestrixConfig reset = withDefaultDns(patch);
    EXPECT_EQ(reset.dns, Dns());
    EXPECT_EQ(reset, patch.copyWith({.dns = Dns()}));
    EXPECT_TRUE(reset.allowLan);
    EXPECT_TRUE(reset.tun.enable);
    // Resetting defaults leaves an equal record.
    EXPECT_EQ(withDefaultDns(KestrixConfig()), KestrixConfig());

    // The helper takes the short name "asn", while the path of the changed field is "geoXUrl.asn".
    // A name that is no geo address gives an empty optional, as the last check shows, and no
    // unchanged copy.
    const std::optional<KestrixConfig> geo =
        withGeoUrl(patch, QStringLiteral("asn"), QStringLiteral("https://g.test/asn"));
    ASSERT_TRUE(geo);
    EXPECT_EQ(changedPath(state::toVariant(patch).toMap(), state::toVariant(*geo).toMap()),
              QStringLiteral("geoXUrl.asn"));
    EXPECT_EQ(geo->geoXUrl.asn, QStringLiteral("https://g.test/asn"));
    EXPECT_EQ(geo->geoXUrl.geoip, patch.geoXUrl.geoip);
    EXPECT_EQ(geoUrl(geo->geoXUrl, QStringLiteral("asn")), QStringLiteral("https://g.test/asn"));
    EXPECT_FALSE(withGeoUrl(patch, QStringLiteral("nope"), QStringLiteral("https://g.test")));
}

TEST(ConfigFields, WholeNumbers) {
    // Accepted are plain decimal digits with an optional sign and blanks around them: "07890" is
    // 7890, not octal. Exponents, fractions, hex and full-width digits give no value. The largest
    // accepted number is 2^63 - 1; one more gives no value instead of wrapping to a negative one.
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"7890", 7890},
        {"07890", 7890},
        {" 42 ", 42},
        {"+5", 5},
        {"-5", -5},
        {"0", 0},
        {"", {}},
        {" ", {}},
        {"-", {}},
        {"1e3", {}},
        {"12.0", {}},
        {"0x10", {}},
        {"１２", {}},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseWholeNumber(QString::fromUtf8(c.text)), c.value);
    }
}

// A row redraws for its own field only: the watcher is told when that field changes and not when
// another field of the same record does.
TEST(ConfigFieldWatcher, TellsOnlyChangesOfItsOwnField) {
    // One root serves all the cases, so a case starts from what the earlier ones left behind. It
    // is declared outside the loop and outlives the watchers bound to it.
    state::Root root;
    const struct {
        const char* field;
        std::function<void(state::Root&)> other; // changes another field of the same record
        std::function<void(state::Root&)> own;
        QVariant ownValue;
    } cases[] = {
        {"dns.listen",
         [](state::Root& r) {
             // The new value is derived from the current one, here by flipping it, so the write is
             // a real change whatever the state was. Writing a fixed value could equal the old
             // one, and a silent watcher would then prove nothing.
             r.update<KestrixConfig>(state::patchKestrixConfigProvider, [](const KestrixConfig& c) {
                 return c.copyWithDns({.ipv6 = !c.dns.ipv6});
             });
         },
         [](state::Root& r) {
             r.update<KestrixConfig>(state::patchKestrixConfigProvider, [](const KestrixConfig& c) {
                 return c.copyWithDns({.listen = QStringLiteral("127.0.0.1:53")});
             });
         },
         QStringLiteral("127.0.0.1:53")},
        {"mixedPort",
         [](state::Root& r) {
             r.update<KestrixConfig>(state::patchKestrixConfigProvider, [](const KestrixConfig& c) {
                 // Adding one has the same purpose as the flips: socksPort surely differs
                 // afterwards, while mixedPort stays as it was.
                 return c.copyWith({.socksPort = c.socksPort + 1});
             });
         },
         [](state::Root& r) {
             r.update<KestrixConfig>(state::patchKestrixConfigProvider,
                                     [](const KestrixConfig& c) { return c.copyWith({.mixedPort = 7999}); });
         },
         qint64(7999)},
        {"app.testUrl",
         [](state::Root& r) {
             r.update<AppSettingProps>(state::appSettingProvider, [](const AppSettingProps& s) {
                 return s.copyWith({.autoRun = !s.autoRun});
             });
         },
         [](state::Root& r) {
             r.update<AppSettingProps>(state::appSettingProvider, [](const AppSettingProps& s) {
                 return s.copyWith({.testUrl = QStringLiteral("https://t.test")});
             });
         },
         QStringLiteral("https://t.test")},
        {"network.appendSystemDns",
         [](state::Root& r) {
             r.update<NetworkProps>(state::networkSettingProvider, [](const NetworkProps& s) {
                 return s.copyWith({.systemProxy = !s.systemProxy});
             });
         },
         [](state::Root& r) {
             r.update<NetworkProps>(state::networkSettingProvider, [](const NetworkProps& s) {
                 return s.copyWith({.appendSystemDns = true});
             });
         },
         true},
        {"overrideDns", [](state::Root&) {}, [](state::Root& r) { r.set(state::overrideDnsProvider, true); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A new watcher for each case, destroyed at the end of the loop body, so no earlier
        // watcher is still listening when the next case changes the root.
        ui::ConfigField watcher;
        watcher.bind(root);
        watcher.setField(QString::fromLatin1(c.field));
        const QVariant first = watcher.value();
        EXPECT_TRUE(first.isValid());
        // The spy is attached after bind() and setField(), so signals sent while the watcher takes
        // up its field are not counted.
        QSignalSpy changed(&watcher, &ui::ConfigField::valueChanged);
        c.other(root);
        // For "overrideDns" the `other` step is empty, as that flag has no neighbouring fields,
        // and the check holds trivially there.
        EXPECT_EQ(changed.count(), 0);
        c.own(root);
        // Checked without running the event loop, so the signal has to arrive within the update
        // itself, and exactly once: a second one would mean a needless redraw.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(watcher.value(), c.ownValue);
    }
    // A name no row uses binds to nothing.
    ui::ConfigField unknown;
    unknown.bind(root);
    unknown.setField(QStringLiteral("dns"));
    EXPECT_FALSE(unknown.value().isValid());
}
