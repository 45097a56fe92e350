// The QML surface in a real engine: StateValue bindings to plain containers and to family members
// (keys from QML values), the catalogue singleton, warnings for names and keys that bind to nothing,
// the `App` facades driving the controller on the stand-in core, and the image cache's routing.

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "../app/app_test_support.h"
#include "bridge/http/http_overrides.h"
#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/qml/state_value.h"
#include "ui/app/qml_surface.h"
#include "ui/components/image_cache.h"

using namespace varnel;
using namespace varnel::state;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// An engine with the surface registered; QML warnings are collected instead of printed.
struct Engine {
    QQmlEngine engine;
    QStringList warnings;

    Engine() {
        registerQmlSurface(engine);
        engine.setOutputWarningsToStandardError(false);
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
            for (const QQmlError& e : errors) {
                warnings << e.toString();
            }
        });
    }

    std::unique_ptr<QObject> make(const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Varnel.App\n" + qml, QUrl(QStringLiteral("qrc:/test.qml")));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    }
};

// The process root for one test; the previous one comes back afterwards.
struct PublishedRoot {
    Root root;
    Root* saved = processRoot();
    PublishedRoot() { setProcessRoot(&root); }
    ~PublishedRoot() { setProcessRoot(saved); }
};

struct EnglishAfterwards {
    ~EnglishAfterwards() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
};

} // namespace

TEST(QmlSurface, BoundTextFollowsAContainerAndALanguageSwitchInTheSameFrame) {
    PublishedRoot published;
    EnglishAfterwards english;
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    Engine e;
    std::unique_ptr<QObject> window = e.make(R"(
        import QtQuick.Window
        Window {
            width: 200; height: 60; visible: true
            property alias label: label
            property alias lookup: lookup
            StateValue { id: query; name: "queryProvider"; key: "proxies" }
            Text { id: label; text: AppLocalizations.cancel + " · " + query.value }
            // An invokable lookup follows the language through the property it reads alongside.
            Text { id: lookup; y: 20; text: AppLocalizations.localeName, AppLocalizations.text("cancel") }
        })");
    ASSERT_TRUE(window);
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_TRUE(quick);
    auto* label = window->property("label").value<QQuickItem*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Cancel · "));
    const QString japaneseCancel = [] {
        AppLocalizations::load(l10n::LocaleId(QStringLiteral("ja")));
        const QString text = AppLocalizations::instance().text(QStringLiteral("cancel"));
        AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
        return text;
    }();
    ASSERT_NE(japaneseCancel, QStringLiteral("Cancel"));

    // Both changes between two frames, no event processed in between: the next frame shows both.
    quick->grabWindow();
    int frames = 0;
    QObject::connect(quick, &QQuickWindow::afterRendering, [&] { ++frames; });
    published.root.set(queryProvider(QueryTag::proxies), QStringLiteral("hk"));
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("ja")));
    EXPECT_EQ(label->property("text").toString(), japaneseCancel + QStringLiteral(" · hk"));
    EXPECT_EQ(window->property("lookup").value<QQuickItem*>()->property("text").toString(), japaneseCancel);
    quick->grabWindow();
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(label->property("text").toString(), japaneseCancel + QStringLiteral(" · hk"));
    EXPECT_TRUE(e.warnings.isEmpty()) << e.warnings.join('\n').toStdString();
}

TEST(QmlSurface, FamilyMembersBindByKeysGivenAsQmlValues) {
    PublishedRoot published;
    Root& root = published.root;
    DelayDataSource{root}.setDelay(QStringLiteral("https://t.example"), QStringLiteral("node"), 42);
    Profile profile = Profile::normal(QStringLiteral("P"));
    root.set(profilesProvider, QList<Profile>{profile});
    root.set(selectedItemProvider(QStringLiteral("rules")), QVariant(7));
    root.set(loadingProvider(LoadingTag::backup_restore), true);

    const struct {
        const char* name;
        QByteArray key;
        QVariant expected;
    } cases[] = {
        {"loadingProvider", "\"backup_restore\"", true},
        {"loadingProvider", "\"profiles\"", false},
        {"selectedItemProvider", "\"rules\"", 7},
        {"getDelayProvider", "({ proxyName: \"node\", testUrl: \"https://t.example\" })", qint64(42)},
        {"getDelayProvider", "({ proxyName: \"other\", testUrl: \"https://t.example\" })", QVariant()},
        {"profileProvider", QByteArray::number(profile.id), profile.label},
        // Ids are texts in QML: the record's own id given back as the key finds it.
        {"profileProvider", "\"" + QByteArray::number(profile.id) + "\"", profile.label},
        {"profileProvider", "null", QVariant()},
        {"getProxyDescProvider", "({ name: \"n\", type: \"Selector\" })", QStringLiteral("Selector")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.key.toStdString());
        Engine e;
        std::unique_ptr<QObject> v =
            e.make("StateValue { name: \"" + QByteArray(c.name) + "\"; key: " + c.key + " }");
        ASSERT_TRUE(v);
        QVariant value = v->property("value");
        if (QByteArray(c.name) == "profileProvider" && value.isValid()) {
            value = value.toMap().value(QStringLiteral("label"));
        }
        EXPECT_EQ(value, c.expected);
        EXPECT_TRUE(e.warnings.isEmpty()) << e.warnings.join('\n').toStdString();
    }

    // A new key moves the binding to that member; the old member's changes no longer arrive.
    Engine e;
    std::unique_ptr<QObject> v = e.make(R"(StateValue { name: "loadingProvider"; key: "profiles" })");
    int changes = 0;
    auto* sv = qobject_cast<StateValue*>(v.get());
    ASSERT_TRUE(sv);
    QObject::connect(sv, &StateValue::valueChanged, [&] { ++changes; });
    root.set(loadingProvider(LoadingTag::profiles), true);
    EXPECT_EQ(sv->value(), QVariant(true));
    sv->setKey(QStringLiteral("proxies"));
    EXPECT_EQ(sv->value(), QVariant(false));
    const int before = changes;
    root.set(loadingProvider(LoadingTag::profiles), false);
    EXPECT_EQ(changes, before);
    root.set(loadingProvider(LoadingTag::proxies), true);
    EXPECT_EQ(sv->value(), QVariant(true));
}

TEST(QmlSurface, NamesAndKeysThatBindToNothingWarn) {
    PublishedRoot published;
    const struct {
        QByteArray qml;
        const char* warning;
    } cases[] = {
        {R"(StateValue { name: "noSuchProvider" })", "no container is named \"noSuchProvider\""},
        {R"(StateValue { name: "queryProvider" })", "\"queryProvider\" is a family and needs a key"},
        {R"(StateValue { name: "queryProvider"; key: 3 })", "does not fit the family \"queryProvider\""},
        {R"(StateValue { name: "loadingProvider"; key: "nope" })",
         "does not fit the family \"loadingProvider\""},
        {R"(StateValue { name: "profileProvider"; key: 1.5 })",
         "does not fit the family \"profileProvider\""},
        {R"(StateValue { name: "getDelayProvider"; key: ({ testUrl: "x" }) })", "does not fit"},
        {R"(StateValue { name: "isStartProvider"; key: "x" })", "takes no key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qml.toStdString());
        Engine e;
        std::unique_ptr<QObject> v = e.make(c.qml);
        ASSERT_TRUE(v);
        ASSERT_EQ(e.warnings.size(), 1) << e.warnings.join('\n').toStdString();
        EXPECT_TRUE(e.warnings.first().contains(QString::fromUtf8(c.warning)))
            << e.warnings.first().toStdString();
        EXPECT_TRUE(e.warnings.first().contains(QStringLiteral("test.qml:3"))) << "points at the QML line";
        if (!QByteArray(c.warning).contains("takes no key")) {
            EXPECT_FALSE(v->property("value").isValid());
        }
    }

    // Without a published root nothing can bind, and that is said too.
    setProcessRoot(nullptr);
    Engine e;
    std::unique_ptr<QObject> v = e.make(R"(StateValue { name: "isStartProvider" })");
    ASSERT_EQ(e.warnings.size(), 1);
    EXPECT_TRUE(e.warnings.first().contains(QStringLiteral("no state root")));
}

TEST(QmlSurface, CatalogueIsTheOneProcessInstanceInEveryEngine) {
    Engine first;
    Engine second;
    std::unique_ptr<QObject> a = first.make("QtObject { property var catalogue: AppLocalizations }");
    std::unique_ptr<QObject> b = second.make("QtObject { property var catalogue: AppLocalizations }");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->property("catalogue").value<QObject*>(), &AppLocalizations::instance());
    EXPECT_EQ(b->property("catalogue").value<QObject*>(), &AppLocalizations::instance());
}

TEST(QmlSurface, CoreFacadeWithoutAControllerWarnsAndAnswersStopped) {
    Engine e;
    std::unique_ptr<QObject> o = e.make(R"(
        QtObject {
            property bool running: App.core.isStart()
            property string status: App.core.coreStatus()
            Component.onCompleted: App.core.updateStatus(true)
        })");
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->property("running").toBool());
    EXPECT_EQ(o->property("status").toString(), QString());
    EXPECT_EQ(e.warnings.size(), 3) << e.warnings.join('\n').toStdString();
    EXPECT_TRUE(
        e.warnings.join('\n').contains(QStringLiteral("updateStatus: the controller layer is not built")));
}

class QmlSurfaceOnCore : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    ScopedTimings timingsScope{[] {
        Timings t = timings();
        t.coreConnectionWait = 2000ms;
        t.coreStartWait = 10000ms;
        t.updateLoop = 200ms;
        t.loadingMinimum = 100ms;
        return t;
    }()};
};

TEST_F(QmlSurfaceOnCore, AppCoreStartsAndStopsTheProxyAndBindingsFollow) {
    AppRig rig;
    // The composition root publishes its containers for QML.
    EXPECT_EQ(processRoot(), &rig.state());
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    Engine e;
    std::unique_ptr<QObject> o = e.make(R"(
        QtObject {
            property StateValue started: StateValue { name: "isStartProvider" }
            property StateValue status: StateValue { name: "coreStatusProvider" }
            function start() { App.core.updateStatus(true) }
            function stop() { App.core.updateStatus(false) }
            function running() { return App.core.isStart() }
            function coreStatus() { return App.core.coreStatus() }
        })");
    ASSERT_TRUE(o);
    auto call = [&](const char* method) {
        QVariant out;
        QMetaObject::invokeMethod(o.get(), method, Q_RETURN_ARG(QVariant, out));
        return out;
    };
    auto started = [&] { return o->property("started").value<QObject*>()->property("value"); };
    EXPECT_EQ(call("coreStatus"), QVariant(QStringLiteral("connected")));
    EXPECT_EQ(o->property("status").value<QObject*>()->property("value"),
              QVariant(QStringLiteral("connected")));
    EXPECT_EQ(started(), QVariant(false));

    call("start"); // returns at once; the operation runs on
    ASSERT_TRUE(waitUntil([&] { return started() == QVariant(true); }, 20s));
    EXPECT_EQ(call("running"), QVariant(true));
    call("stop");
    ASSERT_TRUE(waitUntil([&] { return started() == QVariant(false); }, 20s));
    EXPECT_EQ(call("running"), QVariant(false));
    EXPECT_TRUE(e.warnings.isEmpty()) << e.warnings.join('\n').toStdString();
}

TEST(QmlSurface, ImageCacheFollowsTheClientsRoutingRule) {
    Engine e;
    QNetworkAccessManager* access = ui::ImageFileCache::instance()->networkAccess();
    ASSERT_TRUE(access->proxyFactory());
    const QNetworkProxyQuery query(QUrl(QStringLiteral("https://icons.example/a.png")));
    EXPECT_EQ(access->proxyFactory()->queryProxy(query).value(0).type(), QNetworkProxy::NoProxy);
    OrvaneHttpOverrides::setStateAccess([] { return HttpProxyState{7891, true}; });
    const QNetworkProxy proxy = access->proxyFactory()->queryProxy(query).value(0);
    OrvaneHttpOverrides::clearStateAccess();
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.hostName(), QStringLiteral("localhost"));
    EXPECT_EQ(proxy.port(), 7891);
}

TEST(QmlSurface, AsynchronousValueThatSettlesWhileBeingBoundReachesTheBinding) {
    // Its computation finishes without waiting, so the value settles during the binding's first read.
    const auto readyProvider =
        asyncProvider<int>(QStringLiteral("readyProvider"), [](Ref) -> QCoro::Task<int> { co_return 5; });
    Root root;
    std::unique_ptr<StateValue> bound(bindState(root, readyProvider));
    waitUntil([&] { return bound->value().toMap().value(QStringLiteral("value")).toInt() == 5; });
    EXPECT_EQ(bound->value().toMap().value(QStringLiteral("value")).toInt(), 5)
        << bound->value().toMap().keys().join(u',').toStdString();
    EXPECT_EQ(root.read(readyProvider).dataOrNone(), std::optional<int>(5));
}
