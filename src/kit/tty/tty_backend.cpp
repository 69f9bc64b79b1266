/*
 * Runs the kit as a conversation on text streams: widgets are records in widgets_, a typed line
 * stands in for an event, and boxes, file choices and dialogs become questions. Input is read
 * through next_line(), which remembers that the input has ended, so that action() then asks for a
 * close and the questions fall back to no or cancel. The status panel is either printed as a
 * lasting line by show_status() or rewritten in place by flush(). Whoever prints ordinary output
 * after that calls settle_live_status() first, or the two would share a line. Drawing calls are
 * recorded as text commands, which svg() replays in order.
 */
#include "kit/tty/tty_backend.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>

#include "kit/dialog.h"
#include "kit/value_text.h"

namespace kit::tty {

static std::string lowered(std::string_view s) {
    std::string r(s);
    // tolower() is defined for unsigned char values and EOF, so each byte is converted first; a
    // plain char above 0x7F could be negative.
    std::transform(r.begin(), r.end(), r.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

// A text as the terminal gets it: without control characters (C0, DEL and the C1 characters
// in their UTF-8 form), so that a title or a name from a file cannot send escape sequences.
static std::string shown(std::string_view text) {
    std::string r;
    r.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Line breaks and tabs are below 0x20 as well, so a text of several lines comes out joined
        // on one line.
        if (c < 0x20 || c == 0x7F) continue;
        // The pair C2 9B is dropped whole, while C2 B0, the degree sign, stays because B0 lies
        // above 9F. A C2 at the very end of the text has no partner to test and is kept.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        r += static_cast<char>(c);
    }
    return r;
}

// Default stream formatting keeps six significant digits: 1234567 becomes 1.23457e+06. svg() reads
// the numbers back with the same kind of stream.
static std::string number(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Input that is not a terminal is echoed, so that the output reads like a session; the status is
// rewritten in place only when standard output is a terminal.
TtyBackend::TtyBackend()
    : TtyBackend(std::cin, std::cout, std::cerr, isatty(0) == 0, isatty(1) != 0) {}

// The streams are kept as pointers, so they must outlive the backend or, for the input, last until
// set_input() replaces it.
TtyBackend::TtyBackend(std::istream& in, std::ostream& out, std::ostream& err, bool echo,
                       bool live_status)
    : in_(&in), out_(&out), err_(&err), echo_(echo), live_status_(live_status) {}

// Both end flags belong to the old stream. If they stayed set, next_line() would refuse to read
// the new one, or a later yes/no box could take its end for a confirmed close.
void TtyBackend::set_input(std::istream& in) {
    in_ = &in;
    input_ended_ = false;
    end_asked_close_ = false;
}

void TtyBackend::close() {
    settle_live_status();
    out_->flush();
}

void TtyBackend::define_grid(int, int) {}

// A handle is the record's position plus one: the first widget gets 1 and lies at widgets_[0].
// Zero and negative handles therefore name no widget, which the range checks elsewhere rely on.
Widget TtyBackend::add(TtyWidget w) {
    widgets_.push_back(std::move(w));
    return static_cast<Widget>(widgets_.size());
}

Widget TtyBackend::create_master_window(int x, int y, int w, int h, int, std::string_view title) {
    return add({"master", x, y, w, h, std::string(title)});
}

Widget TtyBackend::create_tty_entry(Widget, int x, int y, int w, int h, int, int callback) {
    TtyWidget t{"console", x, y, w, h, ""};
    t.callback = callback;
    return add(t);
}

Widget TtyBackend::create_text_entry(Widget, int x, int y, int w, int h, std::string_view text) {
    return add({"text", x, y, w, h, std::string(text)});
}

Widget TtyBackend::create_value_entry(Widget, int x, int y, int w, int h, double value, int chars,
                                      int decimals) {
    // The width and decimals must be in the record before set_value() runs, since it formats the
    // text from them.
    TtyWidget t{"value", x, y, w, h, ""};
    t.chars = chars;
    t.decimals = decimals;
    const Widget id = add(t);
    set_value(id, value);
    return id;
}

Widget TtyBackend::create_graphics_frame(Widget, int x, int y, int w, int h, float xmin, float xmax,
                                         float ymin, float ymax, int callback) {
    TtyWidget t{"frame", x, y, w, h, ""};
    t.xmin = xmin;
    t.xmax = xmax;
    t.ymin = ymin;
    t.ymax = ymax;
    t.callback = callback;
    return add(t);
}

// Handles outside the list are ignored.
void TtyBackend::set_widget_status(Widget w, int typing) {
    if (w > 0 && w <= static_cast<Widget>(widgets_.size())) widgets_[w - 1].status = typing;
}

// One flag serves all widgets; the handle plays no part.
void TtyBackend::set_warning_style(Widget, bool on) {
    warning_ = on;
}

void TtyBackend::set_text(Widget w, std::string_view text) {
    // Fields just store their text, which reaches the output later through status_line(). A
    // console handle or one that names no widget falls through and is printed.
    if (w > 0 && w <= static_cast<Widget>(widgets_.size()) && widgets_[w - 1].kind != "console") {
        widgets_[w - 1].text = std::string(text);
        return;
    }
    // The console (or output before the window exists): one line on standard output.
    settle_live_status();
    *out_ << shown(text) << '\n';
    out_->flush();
}

// The number and its formatted text are stored together, so that status_line() can use the text
// without formatting again.
void TtyBackend::set_value(Widget w, double value) {
    if (w <= 0 || w > static_cast<Widget>(widgets_.size())) return;
    TtyWidget& t = widgets_[w - 1];
    t.value = value;
    t.text = shown_value(value, t.chars, t.decimals);
}

void TtyBackend::set_prompt(Widget, std::string_view prompt) {
    prompt_ = std::string(prompt);
}

std::string TtyBackend::typed_line(Widget) {
    return typed_;
}

// Once reading has failed, the stream is not touched again until set_input(). A last line without
// a line break still counts as a line, because getline() fails only when it could extract nothing.
bool TtyBackend::next_line(std::string& line) {
    if (input_ended_ || !std::getline(*in_, line)) {
        input_ended_ = true;
        return false;
    }
    // Lines ended by CR LF keep the CR after getline(); left in place, it would make an answer
    // such as "y" fail its comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// With echo on, the prompt is held back until the line is read, and both are then written
// together. Callers print the prompt beforehand only when echo is off, so it appears once either
// way.
void TtyBackend::echo(std::string_view shown_prompt, std::string_view line) {
    if (echo_) *out_ << shown(shown_prompt) << shown(line) << '\n';
}

// The status goes out before the prompt, so that the operator sees the current values while
// typing. The line is kept in typed_ for typed_line() before the console callback is returned.
int TtyBackend::action() {
    show_status();
    if (!echo_) {
        *out_ << shown(prompt_);
        out_->flush();
    }
    std::string line;
    if (!next_line(line)) {
        // Noted for the next message_box(), which takes this close request as the reason for its
        // question.
        end_asked_close_ = true;
        return CALLBACK_CLOSE;
    }
    echo(prompt_, line);
    typed_ = line;
    return CALLBACK_CONSOLE;
}

int TtyBackend::message_box(std::string_view title, std::string_view text, int, int buttons) {
    // The box right after the close request that the end of the input made is its confirmation.
    const bool confirms_close = end_asked_close_;
    // Cleared by whichever box comes next, even one with a single button, so that later questions
    // at the end of the input are answered no.
    end_asked_close_ = false;
    settle_live_status();
    if (button_set(buttons) != BUTTONS_YES_NO) {
        // A box with one button only tells: it takes no line, and its button leads on as the
        // window's does (code 4); once the input has ended there is nothing to lead on to.
        print_box(title, text);
        return input_ended_ ? ANSWER_OK : ANSWER_BROWSE_AGAIN;
    }
    const std::string question = std::string(title) + ": " + std::string(text) + " <y/n> ";
    // Anything but y, yes, n or no, in either case, asks again, an empty line included. Blanks are
    // not trimmed here, so " y" is asked again too.
    while (true) {
        if (!echo_) {
            *out_ << shown(question);
            out_->flush();
        }
        std::string line;
        // At the end of the input nobody agrees to anything; only the close that it asked for
        // is confirmed, so that a script's end ends the program.
        if (!next_line(line)) {
            echo(question, confirms_close ? "y (end of input)" : "n (end of input)");
            return confirms_close ? ANSWER_YES : ANSWER_NO;
        }
        echo(question, line);
        const std::string answer = lowered(line);
        if (answer == "y" || answer == "yes") return ANSWER_YES;
        if (answer == "n" || answer == "no") return ANSWER_NO;
    }
}

void TtyBackend::print_box(std::string_view title, std::string_view text) {
    settle_live_status();
    *err_ << shown(title) << ": " << shown(text) << '\n';
}

void TtyBackend::info_box(std::string_view title, std::string_view text) {
    print_box(title, text);
}

void TtyBackend::error_box(std::string_view title, std::string_view text) {
    print_box(title, text);
}

// The file proposed is named as such, not as a default: an empty line cancels.
FileChoice TtyBackend::file_browser(std::string_view file, std::string_view directory,
                                    std::string_view filter, std::string_view title) {
    std::string question =
        std::string(title) + " [" + std::string(filter) + "] in " + std::string(directory);
    // A name that starts with a blank counts as no proposal, matching the single blank this method
    // returns as the name when nothing was chosen.
    if (!file.empty() && file.front() != ' ') {
        question += " (proposed: " + std::string(file) + "; an empty line cancels)";
    }
    question += ": ";
    settle_live_status();
    if (!echo_) {
        *out_ << shown(question);
        out_->flush();
    }
    std::string line;
    if (!next_line(line)) {
        echo(question, "(end of input)");
        return {" ", std::string(directory)};
    }
    echo(question, line);
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) return {" ", std::string(directory)};
    // At least one character is not a blank at this point, so trimming the end cannot empty the
    // line. Blanks inside the name stay.
    line = line.substr(first);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // A bare name lies in the directory the browser started in.
    const auto slash = line.rfind('/');
    if (slash == std::string::npos) return {line, std::string(directory)};
    // With the directory "/data", the line "sub/a.dat" gives the name "a.dat" in "/data/sub",
    // while "/tmp/a.dat" keeps "/tmp". For "/a.dat" the part before the slash is empty, which the
    // return turns into "/".
    std::string dir = line.substr(0, slash);
    if (!dir.empty() && dir.front() != '/') {
        std::string base(directory);
        dir = base + (base.empty() || base.back() == '/' ? "" : "/") + dir;
    }
    return {line.substr(slash + 1), dir.empty() ? "/" : dir};
}

// Returns false only at the end of the input, which the dialog code treats as a cancel. It does
// not settle the live status; run_dialog() has done so before the first question.
bool TtyBackend::ask(const std::string& question, std::string& answer) {
    if (!echo_) {
        *out_ << shown(question);
        out_->flush();
    }
    if (!next_line(answer)) return false;
    echo(question, answer);
    return true;
}

// The radio buttons of one choice set on a page, in their order.
static std::vector<const DialogControl*> choice_set(const DialogPage& page, int choice) {
    // The pointers refer into the page's own controls and hold only while that list is not
    // rebuilt. ask_pages() therefore finishes with them before it sends the click.
    std::vector<const DialogControl*> set;
    for (const DialogControl& c : page.controls) {
        if (c.kind == ControlKind::radio && c.choice == choice) set.push_back(&c);
    }
    return set;
}

// A field's text without its leading and trailing blanks, as the form shows and takes it.
static std::string trimmed_text(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // For "  12 " the first character kept is at 2 and the last at 3, so the length is 3 - 2 + 1 =
    // 2.
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// A slash ends the form early, the fields not asked keeping their values.
static bool ends_form(std::string_view answer) {
    return trimmed_text(answer) == "/";
}

// True means the form may go on to OK or Cancel, either because every page was gone through or
// because a slash ended it, which skips the remaining pages too. False means the input ended.
// Answers go into the dialog as they are given, so a later question shows what earlier ones
// changed.
bool TtyBackend::ask_pages(Dialog& dialog) {
    for (const DialogPage& page : dialog.pages()) {
        *out_ << "  " << shown(page.title) << '\n';
        // Kept per page: a choice number used again on another page is asked there anew.
        std::vector<int> asked_choices;
        for (std::size_t i = 0; i < page.controls.size(); ++i) {
            // Copied: a click may change the control's state.
            const DialogControl c = page.controls[i];
            const std::string name = c.prompt.empty() ? c.caption : c.prompt;
            std::string answer;
            if (c.kind == ControlKind::label) {
                // A label is shown only if it has an id and a text that is not blank.
                if (c.id != 0 && !trimmed_text(c.text).empty()) {
                    *out_ << shown(name + ": " + trimmed_text(c.text)) << '\n';
                }
            } else if (c.kind == ControlKind::edit) {
                if (!c.enabled) continue;
                if (!ask(name + " [" + trimmed_text(c.text) + "]> ", answer)) return false;
                if (ends_form(answer)) return true;
                // An empty line keeps the field's value. The answer is passed on untrimmed, so a
                // line of blanks is not empty and does reach the dialog.
                if (!answer.empty()) dialog.type(page.id, c.id, answer);
            } else if (c.kind == ControlKind::check) {
                if (!c.enabled) continue;
                while (true) {
                    if (!ask(name + " <y/n> [" + (c.ticked ? "y" : "n") + "]> ", answer)) {
                        return false;
                    }
                    if (ends_form(answer)) return true;
                    const std::string a = lowered(answer);
                    if (a.empty()) break;
                    const bool yes = a == "y" || a == "yes";
                    if (!yes && a != "n" && a != "no") continue;
                    // A click is taken to flip the box, so it is sent only when the wanted state
                    // differs. The state is read from the dialog, not from the copy c.
                    if (yes != dialog.ticked(page.id, c.id)) dialog.click(page.id, c.id);
                    break;
                }
            } else {
                // A set of radio buttons is asked as one question when its first button is met;
                // the other buttons of the set are then passed over.
                if (std::find(asked_choices.begin(), asked_choices.end(), c.choice) !=
                    asked_choices.end()) {
                    continue;
                }
                asked_choices.push_back(c.choice);
                const std::vector<const DialogControl*> set = choice_set(page, c.choice);
                std::string question = name + ":";
                std::string now;
                for (std::size_t k = 0; k < set.size(); ++k) {
                    question += std::string(" ") + std::to_string(k + 1) + " " + set[k]->caption +
                                (k + 1 < set.size() ? "," : "");
                    // The number of the ticked button is shown as the current answer; with none
                    // ticked the brackets stay empty.
                    if (set[k]->ticked) now = std::to_string(k + 1);
                }
                question += " [" + now + "]> ";
                while (true) {
                    if (!ask(question, answer)) return false;
                    if (ends_form(answer)) return true;
                    const std::string a = lowered(trimmed_text(answer));
                    if (a.empty()) break;
                    // The size of the set stands for no match. With the captions "Low" and "High",
                    // both "2" and "high" give picked = 1; "3" matches nothing and the question is
                    // repeated.
                    std::size_t picked = set.size();
                    for (std::size_t k = 0; k < set.size(); ++k) {
                        if (a == std::to_string(k + 1) || a == lowered(set[k]->caption)) picked = k;
                    }
                    if (picked == set.size()) continue;
                    dialog.click(page.id, set[picked]->id);
                    break;
                }
            }
        }
    }
    return true;
}

// The outer loop goes through the form, the inner one repeats the closing question until it is
// answered. The end of the input cancels at either place.
int TtyBackend::run_dialog(Dialog& dialog) {
    settle_live_status();
    while (true) {
        *out_ << shown(dialog.title()) << '\n';
        if (!ask_pages(dialog)) return DIALOG_CANCEL;
        while (true) {
            std::string answer;
            if (!ask("OK or Cancel <o/c>> ", answer)) return DIALOG_CANCEL;
            const std::string a = lowered(trimmed_text(answer));
            if (a == "c" || a == "cancel") return DIALOG_CANCEL;
            if (a != "o" && a != "ok") continue;
            // The dialog is asked only once the operator agrees. An empty refusal accepts the
            // form; otherwise the reason is printed and all pages are asked again, with the
            // entries made so far shown as current values.
            const std::string refusal = dialog.ok_refusal();
            if (refusal.empty()) return DIALOG_OK;
            *out_ << shown(refusal) << '\n';
            break;
        }
    }
}

void TtyBackend::set_status_fields(std::vector<Widget> fields) {
    status_fields_ = std::move(fields);
}

// Texts without their surrounding blanks; values in their own width, so that the numbers of
// successive lines stand in columns.
std::string TtyBackend::status_line() const {
    std::string line;
    for (const Widget w : status_fields_) {
        // Handles that name no widget are skipped, so a status field may be listed without having
        // been created.
        if (w <= 0 || w > static_cast<Widget>(widgets_.size())) continue;
        const TtyWidget& t = widgets_[static_cast<std::size_t>(w - 1)];
        // For example, the text " RUN " and the value text "  1.50" give "RUN   1.50": one joining
        // blank, then the value's own two.
        const std::string piece = t.kind == "value" ? t.text : trimmed_text(t.text);
        if (piece.empty()) continue;
        line += (line.empty() ? "" : " ") + piece;
    }
    return line;
}

void TtyBackend::show_status() {
    // This line shows the current state, so a flush() right after it has nothing to rewrite.
    status_due_ = false;
    settle_live_status();
    const std::string line = status_line();
    // Compared with the last lasting line, so that an unchanged status is not repeated before
    // every prompt.
    if (line.empty() || line == status_shown_) return;
    status_shown_ = line;
    *out_ << shown(line) << '\n';
    out_->flush();
}

// Blanks out the line flush() left without a line break and returns to its start, so that the next
// output begins on an empty line. An empty live_shown_ means there is nothing to remove, which
// makes repeated calls harmless.
void TtyBackend::settle_live_status() {
    if (live_shown_.empty()) return;
    *out_ << '\r' << std::string(shown(live_shown_).size(), ' ') << '\r';
    out_->flush();
    live_shown_.clear();
}

// Rewritten after a carriage return, padded with blanks over what a longer line left.
void TtyBackend::flush() {
    // Rewrites only a marked change. The mark is cleared even if the line then turns out empty or
    // the same as the one on display.
    if (!live_status_ || !status_due_) return;
    status_due_ = false;
    const std::string line = status_line();
    if (line.empty() || line == live_shown_) return;
    const std::size_t width = shown(line).size();
    // Both widths are measured on the text as printed, without control characters. A line of 12
    // after one of 20 gets 8 blanks.
    const std::size_t left = shown(live_shown_).size();
    *out_ << '\r' << shown(line) << std::string(left > width ? left - width : 0, ' ');
    out_->flush();
    live_shown_ = line;
}

void TtyBackend::activate_frame(Widget frame) {
    frame_ = frame;
}

// There is one drawing for all frames, so the handle is not looked at.
void TtyBackend::clear_frame(Widget) {
    drawing_.clear();
}

FrameBounds TtyBackend::frame_bounds(Widget frame) {
    if (frame <= 0 || frame > static_cast<Widget>(widgets_.size())) return {};
    const TtyWidget& t = widgets_[frame - 1];
    // The order is left, bottom, width, height: x limits of 10 and 110 give a left edge of 10 and
    // a width of 100.
    return {t.xmin, t.ymin, t.xmax - t.xmin, t.ymax - t.ymin};
}

// Each drawing call becomes one string, a command word followed by its arguments. svg() tells the
// commands apart by that word, so a change here needs the same change there.
void TtyBackend::move_to(float x, float y) {
    drawing_.push_back("MOVTO2 " + number(x) + " " + number(y));
}
void TtyBackend::line_to(float x, float y) {
    drawing_.push_back("LINTO2 " + number(x) + " " + number(y));
}
void TtyBackend::line_colour(int index) {
    drawing_.push_back("LINCOL " + std::to_string(index));
}
void TtyBackend::fill_rect(float x1, float y1, float x2, float y2) {
    drawing_.push_back("RFILL " + number(x1) + " " + number(y1) + " " + number(x2) + " " +
                       number(y2));
}
void TtyBackend::char_size(float width, float height) {
    drawing_.push_back("CHASIZ " + number(width) + " " + number(height));
}
void TtyBackend::text_angle(float degrees) {
    drawing_.push_back("GSETSTRANGLE " + number(degrees));
}
void TtyBackend::draw_text(std::string_view text) {
    drawing_.push_back("CHASTR " + std::string(text));
}

std::string TtyBackend::svg() const {
    // frame_bounds() is not const but changes nothing, hence the cast. With no frame activated, an
    // area of 300 by 200 is used.
    const FrameBounds b = frame_ > 0 ? const_cast<TtyBackend*>(this)->frame_bounds(frame_)
                                     : FrameBounds{0, 0, 300, 200};
    // A frame without a positive width or height falls back to the same default size, so the
    // picture has an extent.
    const float w = b.width > 0 ? b.width : 300;
    const float h = b.height > 0 ? b.height : 200;
    static const char* colours[] = {"white", "black", "red", "green", "blue", "magenta"};
    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << w << ' ' << h
      << "\" width=\"" << 3 * w << "\" height=\"" << 3 * h << "\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The pen position, text angle, text height and colour carry over from one command to the
    // next, so the commands must be replayed in the order recorded.
    float px = 0, py = 0, angle = 0, ch = 7;
    std::string colour = "black";
    for (const DrawOp& op : drawing_) {
        std::istringstream a(op);
        std::string name;
        a >> name;
        if (name == "MOVTO2") {
            a >> px >> py;
        } else if (name == "LINTO2") {
            float x = 0, y = 0;
            a >> x >> y;
            // The drawing counts y upwards and SVG counts it downwards, so every y is taken from
            // the height: with h = 200, y = 50 becomes 150.
            s << "<line x1=\"" << px << "\" y1=\"" << h - py << "\" x2=\"" << x << "\" y2=\""
              << h - y << "\" stroke=\"" << colour << "\" stroke-width=\"0.5\"/>\n";
            // The pen moves to the line's end, so that successive line_to() calls draw a connected
            // path.
            px = x;
            py = y;
        } else if (name == "LINCOL") {
            int c = 1;
            a >> c;
            // An index outside 0 to 5 would read past the table, so it draws in black.
            colour = c >= 0 && c < 6 ? colours[c] : "black";
        } else if (name == "RFILL") {
            float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            a >> x1 >> y1 >> x2 >> y2;
            // The corners may come in any order, while SVG needs the top left one and positive
            // sizes. With h = 200, y values of 50 and 20 give y = 150 and a height of 30.
            s << "<rect x=\"" << std::min(x1, x2) << "\" y=\"" << h - std::max(y1, y2)
              << "\" width=\"" << std::abs(x2 - x1) << "\" height=\"" << std::abs(y2 - y1)
              << "\" fill=\"" << colour << "\"/>\n";
        } else if (name == "CHASIZ") {
            float cw = 0;
            // The width is read only to get past it; the height alone sets the font size.
            a >> cw >> ch;
        } else if (name == "GSETSTRANGLE") {
            a >> angle;
        } else if (name == "CHASTR") {
            // The text starts after the 7 characters of "CHASTR ". It is cut from the command
            // itself because reading it with >> would stop at the first blank.
            std::string text = op.size() > 7 ? op.substr(7) : "";
            // The angle is negated because a positive SVG rotation turns clockwise on the screen.
            // The text turns about the pen position, which it leaves unchanged.
            s << "<text x=\"" << px << "\" y=\"" << h - py << "\" font-size=\"" << ch
              << "\" font-family=\"monospace\" fill=\"" << colour << "\" transform=\"rotate("
              << -angle << ' ' << px << ' ' << h - py << ")\" xml:space=\"preserve\">" << text
              << "</text>\n";
        }
    }
    s << "</svg>\n";
    return s.str();
}

}  // namespace kit::tty
