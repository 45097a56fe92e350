#include "common/yaml_top_keys.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

namespace varnel {

namespace {

// Reads the text in place: a subscription's answer may be tens of megabytes.
class TextBuffer : public std::streambuf {
public:
    explicit TextBuffer(std::string_view text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

// Thrown to stop reading once the answer is known.
struct Decided {
    bool found;
};

class TopLevelKeys : public YAML::EventHandler {
public:
    explicit TopLevelKeys(std::initializer_list<std::string_view> keys) : m_keys(keys) {}

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override { throw Decided{false}; } // only the first document counts
    void OnNull(const YAML::Mark&, YAML::anchor_t) override { node(nullptr); }
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override { node(nullptr); }
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string& value) override {
        node(&value);
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {
        open(false);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {
        open(true);
    }
    void OnMapEnd() override { close(); }

private:
    struct Frame {
        bool map;
        bool atKey; // the next node of a map is a key
    };

    void open(bool map) {
        if (m_frames.empty() && !map) {
            throw Decided{false}; // a list at the top: no profile
        }
        m_frames.push_back({map, true});
    }
    void close() {
        m_frames.pop_back();
        if (m_frames.empty()) {
            throw Decided{false};
        }
        done();
    }
    // A leaf: at the top a scalar is no map; a key of the top-level map is compared.
    void node(const std::string* scalar) {
        if (m_frames.empty()) {
            throw Decided{false};
        }
        if (m_frames.size() == 1 && m_frames.back().atKey && scalar &&
            std::find(m_keys.begin(), m_keys.end(), std::string_view(*scalar)) != m_keys.end()) {
            throw Decided{true};
        }
        done();
    }
    // A node of the innermost collection is complete: a map's next node is a value, then a key.
    void done() {
        if (m_frames.back().map) {
            m_frames.back().atKey = !m_frames.back().atKey;
        }
    }

    std::vector<std::string_view> m_keys;
    std::vector<Frame> m_frames;
};

} // namespace

bool yamlTopLevelNamesAny(std::string_view text, std::initializer_list<std::string_view> keys) {
    TextBuffer buffer(text);
    std::istream in(&buffer);
    TopLevelKeys handler(keys);
    try {
        YAML::Parser parser(in);
        parser.HandleNextDocument(handler);
    } catch (const Decided& decided) {
        return decided.found;
    } catch (const YAML::Exception&) {
    }
    return false;
}

} // namespace varnel
