#include "bridge/json_decode.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace varnel::bridge {

namespace {

using Entries = std::vector<std::pair<const std::string, Json>>;
constexpr std::size_t kIndexFrom = 16;

class Builder : public nlohmann::json_sax<Json> {
public:
    Json root;

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool v) override { return put(Json(v)); }
    bool number_integer(number_integer_t v) override { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
    bool string(string_t& v) override { return put(Json(std::move(v))); }
    bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) override {
        Json* slot = place(Json::object());
        m_stack.push_back(Level{slot, nullptr, nullptr});
        return true;
    }

    bool key(string_t& k) override {
        Level& level = m_stack.back();
        Entries& entries = asEntries(*level.value);
        if (level.index) {
            if (auto it = level.index->find(k); it != level.index->end()) {
                level.pending = &entries[it->second].second;
                *level.pending = nullptr;
                return true;
            }
        } else {
            for (auto& e : entries) {
                if (e.first == k) {
                    level.pending = &e.second;
                    e.second = nullptr;
                    return true;
                }
            }
        }
        entries.emplace_back(std::move(k), nullptr);
        level.pending = &entries.back().second;
        if (level.index) {
            level.index->emplace(entries.back().first, entries.size() - 1);
        } else if (entries.size() >= kIndexFrom) {
            level.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            level.index->reserve(entries.size() * 2);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                level.index->emplace(entries[i].first, i);
            }
        }
        return true;
    }

    bool end_object() override {
        m_stack.pop_back();
        return true;
    }

    bool start_array(std::size_t) override {
        Json* slot = place(Json::array());
        m_stack.push_back(Level{slot, nullptr, nullptr});
        return true;
    }

    bool end_array() override {
        m_stack.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error = ex.what();
        return false;
    }

    std::string error;

private:
    struct Level {
        Json* value;
        Json* pending; // the value slot of the last key (objects only)
        // Key -> entry position, built once the object is large. The keys are copies: entries move
        // when their vector grows, which would leave views of short strings dangling.
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    static Entries& asEntries(Json& obj) { return static_cast<Entries&>(obj.get_ref<Json::object_t&>()); }

    Json* place(Json&& v) {
        if (m_stack.empty()) {
            root = std::move(v);
            return &root;
        }
        Level& level = m_stack.back();
        if (level.value->is_array()) {
            auto& arr = level.value->get_ref<Json::array_t&>();
            arr.push_back(std::move(v));
            return &arr.back();
        }
        *level.pending = std::move(v);
        return level.pending;
    }

    bool put(Json&& v) {
        place(std::move(v));
        return true;
    }

    std::vector<Level> m_stack;
};

} // namespace

Json decodeJson(std::string_view text) {
    Builder builder;
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        throw std::runtime_error(builder.error.empty() ? std::string("invalid JSON") : builder.error);
    }
    return std::move(builder.root);
}

} // namespace varnel::bridge
