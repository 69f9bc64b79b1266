#include "runtime/free_format.h"

#include <charconv>
#include <optional>
#include <vector>

namespace runtime {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::optional<long long> parse_integer(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || res.ec != std::errc{} || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// A real as typed: optional sign, digits with an optional point, an optional exponent
// introduced by E, D, Q or a sign.
std::optional<std::string> normalised_real(std::string_view s) {
    std::string t(s);
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    for (char& c : t) {
        if (c == 'd' || c == 'D' || c == 'q' || c == 'Q' || c == 'e') c = 'E';
    }
    // An exponent written with its sign only: 1.5+3 means 1.5E+3.
    for (std::size_t i = 1; i < t.size(); ++i) {
        if ((t[i] == '+' || t[i] == '-') && t[i - 1] != 'E') {
            t.insert(i, 1, 'E');
            break;
        }
    }
    if (t.empty()) return std::nullopt;
    return t;
}

template <class Real>
std::optional<Real> parse_real(std::string_view s) {
    const auto t = normalised_real(s);
    if (!t) return std::nullopt;
    Real v{};
    const char* first = t->data();
    const char* last = t->data() + t->size();
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec != std::errc{} || res.ptr != last) return std::nullopt;
    return v;
}

// One item of the line: its text, or nothing for an empty item.
struct Item {
    std::optional<std::string> text;
};

// Splits the line into items up to a slash; `ended_by_slash` tells whether one was met.
// False when a repeat count cannot be read.
bool split_items(std::string_view line, std::vector<Item>& items, bool& ended_by_slash) {
    ended_by_slash = false;
    std::size_t i = 0;
    const std::size_t n = line.size();
    const auto skip_blanks = [&] {
        while (i < n && is_blank(line[i])) ++i;
    };
    while (true) {
        skip_blanks();
        if (i >= n) return true;
        const char c = line[i];
        if (c == '/') {
            ended_by_slash = true;
            return true;
        }
        if (c == ',') {  // a comma not closing a value closes an empty item
            items.push_back({});
            ++i;
            continue;
        }
        std::string token;
        const bool quoted = c == '\'' || c == '"';
        if (quoted) {
            ++i;
            while (i < n) {
                if (line[i] == c) {
                    if (i + 1 < n && line[i + 1] == c) {  // a doubled quote stands for itself
                        token += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token += line[i++];
            }
        } else {
            while (i < n && !is_blank(line[i]) && line[i] != ',' && line[i] != '/') {
                token += line[i++];
            }
        }
        const auto star = quoted ? std::string::npos : token.find('*');
        if (star != std::string::npos && star > 0) {  // r*v and r*
            const auto count = parse_integer(std::string_view(token).substr(0, star));
            if (!count || *count < 1) return false;
            const std::string value = token.substr(star + 1);
            for (long long k = 0; k < *count; ++k) {
                items.push_back(value.empty() ? Item{} : Item{value});
            }
        } else {
            items.push_back(Item{token});
        }
        skip_blanks();
        if (i < n && line[i] == ',') ++i;  // the comma that closes this value
    }
}

}  // namespace

std::size_t ListTarget::count() const {
    return std::visit(Overloaded{[](std::span<float> s) { return s.size(); },
                                 [](std::span<int> s) { return s.size(); },
                                 [](const auto&) { return std::size_t{1}; }},
                      target_);
}

bool ListTarget::store(std::size_t k, std::string_view text) const {
    return std::visit(Overloaded{[&](int* p) {
                                     const auto v = parse_integer(text);
                                     if (v) *p = static_cast<int>(*v);
                                     return v.has_value();
                                 },
                                 [&](float* p) {
                                     const auto v = parse_real<float>(text);
                                     if (v) *p = *v;
                                     return v.has_value();
                                 },
                                 [&](double* p) {
                                     const auto v = parse_real<double>(text);
                                     if (v) *p = *v;
                                     return v.has_value();
                                 },
                                 [&](std::string* p) {
                                     *p = std::string(text);
                                     return true;
                                 },
                                 [&](std::span<float> s) {
                                     const auto v = parse_real<float>(text);
                                     if (v) s[k] = *v;
                                     return v.has_value();
                                 },
                                 [&](std::span<int> s) {
                                     const auto v = parse_integer(text);
                                     if (v) s[k] = static_cast<int>(*v);
                                     return v.has_value();
                                 },
                                 [&](const TextSink& t) {
                                     t.assign(t.text, text);
                                     return true;
                                 }},
                      target_);
}

int read_list(std::string_view line, std::initializer_list<ListTarget> targets) {
    std::vector<Item> items;
    bool slash = false;
    if (!split_items(line, items, slash)) return READ_ERROR;
    std::size_t next = 0;
    for (const ListTarget& target : targets) {
        for (std::size_t k = 0; k < target.count(); ++k) {
            if (next >= items.size()) return slash ? READ_OK : READ_END;
            const Item& item = items[next++];
            if (item.text && !target.store(k, *item.text)) return READ_ERROR;
        }
    }
    return READ_OK;
}

}  // namespace runtime
