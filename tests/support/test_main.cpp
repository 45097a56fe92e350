// GoogleTest main with a real Qt application object, so tests can run the event loop.
// Locale and time zone are pinned so that formatted dates and numbers do not depend on the machine.
// Each test process works in a temporary folder of its own (private_temp.h).
// Failed checks are told once more after the last test: the rigs log a lot, and a CI page that keeps
// only the head and the tail of a failing binary's output would otherwise lose the failure itself.

#include <QCoreApplication>
#include <QLocale>
#ifdef VARNEL_TEST_GUI
#include <QGuiApplication>
#endif

#include <gtest/gtest.h>

#include "private_temp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

class FailureSummary : public ::testing::EmptyTestEventListener {
public:
    // The test's name is kept here: asking GoogleTest for it while it reports a result deadlocks.
    void OnTestStart(const ::testing::TestInfo& test) override {
        const std::lock_guard lock(m_mutex);
        m_current = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::lock_guard lock(m_mutex);
        m_current = "(outside a test)";
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) {
            return;
        }
        // A check may fail on a worker thread.
        const std::lock_guard lock(m_mutex);
        std::string line = m_current + "\n  ";
        line += result.file_name() ? result.file_name() : "?";
        line += ":" + std::to_string(result.line_number()) + "\n  ";
        line += result.message();
        m_failures.push_back(std::move(line));
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (m_failures.empty()) {
            return;
        }
        std::fprintf(stdout, "\n[ SUMMARY  ] %zu failed check(s):\n", m_failures.size());
        for (const std::string& f : m_failures) {
            std::fprintf(stdout, "[ FAILED CHECK ] %s\n", f.c_str());
        }
        std::fflush(stdout);
    }

private:
    std::mutex m_mutex;
    std::string m_current = "(outside a test)";
    std::vector<std::string> m_failures;
};

} // namespace

int main(int argc, char** argv) {
    // First: everything after it, and every process it starts, makes its temporary files in there.
    const varnel::test::PrivateTempRoot privateTemp;
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANGUAGE", "en", 1);
    if (!getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Never let tests reach the outside network through an environment proxy.
    unsetenv("http_proxy");
    unsetenv("https_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("HTTPS_PROXY");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureSummary);
#ifdef VARNEL_TEST_GUI
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("VarnelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("VarnelTests"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return RUN_ALL_TESTS();
}
