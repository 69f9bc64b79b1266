#include "runtime/free_format.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "runtime/number_text.h"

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

// A blank, a comma or a slash ends an unquoted value.
bool ends_value(char c) {
    return is_blank(c) || c == ',' || c == '/';
}

bool is_quote(char c) {
    return c == '\'' || c == '"';
}

// One item of a free-format line, as the next variable meets it.
struct Item {
    enum Kind { VALUE, EMPTY, SLASH, LINE_END, BAD };
    Item(Kind k = LINE_END) : kind(k) {}  // NOLINT: a kind is an item without a value
    Item(std::string value, bool in_quotes)
        : kind(VALUE), text(std::move(value)), quoted(in_quotes) {}

    Kind kind;
    std::string text;  // VALUE: the value, quotes removed
    bool quoted = false;
    std::size_t start = 0;  // where the item begins in the line
};

// Hands out the items of one line in order; a repeated item r*v is handed out r times.
class ItemReader {
  public:
    explicit ItemReader(std::string_view line) : line_(line) {}
    Item next();

    // The line from `pos` on, without its trailing blanks.
    std::string_view from(std::size_t pos) const;
    // The copies of a repeated item still to come are not handed out.
    void drop_repeats() { repeats_left_ = 0; }

  private:
    bool at_end() const { return pos_ >= line_.size(); }
    Item item_at_pos();
    void skip_blanks();
    // Blanks and at most one comma after a value: the separator that closes it.
    void skip_separator();
    Item quoted_value();
    Item unquoted_value();
    Item value();
    // r*v or r* at pos_ (digits then '*'); false when the item has no repeat count.
    bool repeat_at(Item& first);

    std::string_view line_;
    std::size_t pos_ = 0;
    long long repeats_left_ = 0;
    Item repeated_;
};

void ItemReader::skip_blanks() {
    while (!at_end() && is_blank(line_[pos_])) ++pos_;
}

void ItemReader::skip_separator() {
    skip_blanks();
    if (!at_end() && line_[pos_] == ',') ++pos_;
}

Item ItemReader::quoted_value() {
    Item item({}, true);
    const char quote = line_[pos_++];
    while (!at_end()) {
        const char c = line_[pos_++];
        if (c != quote) {
            item.text += c;
        } else if (!at_end() && line_[pos_] == quote) {  // a doubled quote stands for itself
            item.text += c;
            ++pos_;
        } else {
            break;
        }
    }
    // A text without its closing quote runs to the end of the line. After the closing quote
    // only a separator or a slash may follow.
    if (!at_end() && !ends_value(line_[pos_])) return {Item::BAD};
    return item;
}

Item ItemReader::unquoted_value() {
    const std::size_t start = pos_;
    while (!at_end() && !ends_value(line_[pos_])) ++pos_;
    return {std::string(line_.substr(start, pos_ - start)), false};
}

Item ItemReader::value() {
    Item item = is_quote(line_[pos_]) ? quoted_value() : unquoted_value();
    skip_separator();
    return item;
}

bool ItemReader::repeat_at(Item& first) {
    std::size_t star = pos_;
    while (star < line_.size() && line_[star] >= '0' && line_[star] <= '9') ++star;
    if (star == pos_ || star >= line_.size() || line_[star] != '*') return false;
    long long count = 0;
    const auto res = std::from_chars(line_.data() + pos_, line_.data() + star, count);
    if (res.ec != std::errc{} || count < 1) {
        first = {Item::BAD};
        return true;
    }
    pos_ = star + 1;
    if (at_end() || ends_value(line_[pos_])) {  // r*: r empty items
        first = {Item::EMPTY};
        skip_separator();
    } else {
        first = value();
    }
    if (first.kind != Item::BAD) {
        repeats_left_ = count - 1;
        repeated_ = first;
    }
    return true;
}

std::string_view ItemReader::from(std::size_t pos) const {
    std::string_view rest = line_.substr(std::min(pos, line_.size()));
    while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
    return rest;
}

Item ItemReader::next() {
    if (repeats_left_ > 0) {
        --repeats_left_;
        return repeated_;
    }
    skip_blanks();
    const std::size_t start = pos_;
    Item item = item_at_pos();
    item.start = start;
    return item;
}

Item ItemReader::item_at_pos() {
    if (at_end()) return {Item::LINE_END};
    if (line_[pos_] == '/') return {Item::SLASH};
    if (line_[pos_] == ',') {  // a comma that closes no value closes an empty item
        ++pos_;
        return {Item::EMPTY};
    }
    Item item;
    if (repeat_at(item)) return item;
    return value();
}

}  // namespace

std::size_t ListTarget::count() const {
    return std::visit(
        [](const auto& t) -> std::size_t {
            if constexpr (requires { t.size(); }) {
                return t.size();
            } else {
                return 1;
            }
        },
        target_);
}

bool ListTarget::takes_text() const {
    return std::holds_alternative<std::string*>(target_) ||
           std::holds_alternative<TextSink>(target_);
}

bool ListTarget::store(std::size_t k, std::string_view text) const {
    return std::visit(
        Overloaded{[&](std::span<int> s) { return parse_integer(text, s[k]) == READ_OK; },
                   [&](std::span<float> s) { return parse_real(text, 0, s[k]) == READ_OK; },
                   [&](std::span<double> s) { return parse_real(text, 0, s[k]) == READ_OK; },
                   [&](std::string* p) {
                       *p = std::string(text);
                       return true;
                   },
                   [&](const TextSink& t) {
                       t.assign(t.text, text);
                       return true;
                   }},
        target_);
}

// The read of read_list; `all_given` makes an empty item or a slash count as a missing value.
static int read_targets(std::string_view line, std::initializer_list<ListTarget> targets,
                        bool all_given) {
    ItemReader items(line);
    for (const ListTarget& target : targets) {
        for (std::size_t k = 0; k < target.count(); ++k) {
            const Item item = items.next();
            switch (item.kind) {
                case Item::LINE_END:
                    return READ_END;
                case Item::SLASH:
                    return all_given ? READ_END : READ_OK;
                case Item::BAD:
                    return READ_ERROR;
                case Item::EMPTY:
                    if (all_given) return READ_END;
                    break;
                case Item::VALUE:
                    if (item.quoted && !target.takes_text()) return READ_ERROR;
                    if (!target.store(k, item.text)) return READ_ERROR;
                    break;
            }
        }
    }
    return READ_OK;
}

std::vector<std::string> values_beyond(std::string_view line,
                                       std::initializer_list<ListTarget> targets) {
    ItemReader items(line);
    for (const ListTarget& target : targets) {
        for (std::size_t k = 0; k < target.count(); ++k) {
            const Item::Kind kind = items.next().kind;
            if (kind == Item::LINE_END || kind == Item::SLASH || kind == Item::BAD) return {};
        }
    }
    std::vector<std::string> beyond;
    // A repeat count can be far larger than the line: no more values than the line has
    // characters are named, and the empty items of an r* are passed over at once.
    while (beyond.size() <= line.size()) {
        const Item item = items.next();
        if (item.kind == Item::LINE_END || item.kind == Item::SLASH) break;
        if (item.kind == Item::BAD) {
            beyond.emplace_back(items.from(item.start));
            break;
        }
        if (item.kind == Item::VALUE) {
            beyond.push_back(item.text);
        } else {
            items.drop_repeats();
        }
    }
    return beyond;
}

int read_list(std::string_view line, std::initializer_list<ListTarget> targets) {
    return read_targets(line, targets, false);
}

int read_given(std::string_view line, std::initializer_list<ListTarget> targets) {
    return read_targets(line, targets, true);
}

}  // namespace runtime
