#include "common/yaml_aliases.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <istream>
#include <streambuf>
#include <unordered_map>
#include <vector>

namespace varnel {

namespace {

// Reads the text in place: a profile may be tens of megabytes.
class ViewBuffer : public std::streambuf {
public:
    explicit ViewBuffer(std::string_view text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

struct Overflow {};

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    constexpr std::int64_t kMax = INT64_MAX / 2;
    return a >= kMax - b ? kMax : a + b;
}

// Each anchored node's weight is the number of nodes it expands to (its aliases counted by their
// own weights); an alias adds the weight of its anchor.
class AliasCounter : public YAML::EventHandler {
public:
    explicit AliasCounter(std::int64_t stopAbove) : m_stopAbove(stopAbove) {}

    std::int64_t aliasNodes() const { return m_aliasNodes; }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {
        m_open.clear();
        m_weights.clear(); // anchors are numbered afresh in each document
    }
    void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override { leaf(anchor); }
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t anchor, const std::string&) override {
        leaf(anchor);
    }
    void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
        const auto it = m_weights.find(anchor);
        const std::int64_t weight = it == m_weights.end() ? 1 : it->second;
        m_aliasNodes = saturatingAdd(m_aliasNodes, weight);
        if (m_aliasNodes > m_stopAbove) {
            throw Overflow{};
        }
        add(weight);
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        m_open.push_back({anchor, 1});
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        m_open.push_back({anchor, 1});
    }
    void OnMapEnd() override { close(); }

private:
    struct Open {
        YAML::anchor_t anchor;
        std::int64_t weight;
    };

    void leaf(YAML::anchor_t anchor) {
        if (anchor != YAML::NullAnchor) {
            m_weights[anchor] = 1;
        }
        add(1);
    }
    void close() {
        if (m_open.empty()) {
            return;
        }
        const Open done = m_open.back();
        m_open.pop_back();
        if (done.anchor != YAML::NullAnchor) {
            m_weights[done.anchor] = done.weight;
        }
        add(done.weight);
    }
    void add(std::int64_t weight) {
        if (!m_open.empty()) {
            m_open.back().weight = saturatingAdd(m_open.back().weight, weight);
        }
    }

    std::int64_t m_stopAbove;
    std::int64_t m_aliasNodes = 0;
    std::vector<Open> m_open;
    std::unordered_map<YAML::anchor_t, std::int64_t> m_weights;
};

} // namespace

std::int64_t yamlAliasNodes(std::string_view text, std::int64_t stopAbove) {
    if (text.find('*') == std::string_view::npos) {
        return 0; // no alias can be written without an asterisk: nothing to parse
    }
    ViewBuffer buffer(text);
    std::istream in(&buffer);
    AliasCounter counter(stopAbove);
    try {
        YAML::Parser parser(in);
        while (parser.HandleNextDocument(counter)) {
        }
    } catch (const Overflow&) {
    } catch (const YAML::Exception&) {
    }
    return counter.aliasNodes();
}

} // namespace varnel
