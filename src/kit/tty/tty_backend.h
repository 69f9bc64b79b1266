// Terminal backend of the kit: the console on standard input and output.
//
// A typed line is Enter in the console; end of input is a close request, whose confirmation is
// answered Yes; every other yes/no box asked after it is answered No. A yes/no box takes the
// next line (y/yes/n/no, any case; anything else asks again; there is no default); the file
// browser takes the next line as a path (empty or end of input: cancel); a box with one button,
// error and information boxes print to the error stream and read nothing (the one-button box
// answers code 4, code 1 once the input has ended); texts reach the terminal without control
// characters. A dialog is a form that asks its fields in turn, tab after tab, each on a typed
// line (see run_dialog). When the input is not a terminal, each prompt and typed line is
// echoed, so a scripted run reads as a session. Fields of the status panel and the drawing are
// kept in memory for tests and for an SVG; the status panel is also summarised on one line of
// standard output (never in the user log), the state at rest: before the console takes the next
// command, when it has changed. On a terminal the line is also kept up to date in place during
// the waits on the instrument (rewritten after a carriage return, no new line), and wiped
// before anything else is written.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit::tty {

// One widget as the terminal keeps it.
struct TtyWidget {
    std::string kind;  // "master", "console", "text", "value", "frame"
    int x = 0, y = 0, w = 0, h = 0;
    std::string text;  // title, field text or shown value
    double value = 0;
    int chars = 0, decimals = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int callback = 0;
    int status = 0;  // 1 typing allowed
};

// One drawing operation, as recorded: name and arguments ("RFILL 1 2 3 4", "CHASTR 12.000").
using DrawOp = std::string;

class TtyBackend : public Backend {
  public:
    TtyBackend();
    // `live_status`: standard output is a terminal, where the status line may be rewritten in
    // place.
    TtyBackend(std::istream& in, std::ostream& out, std::ostream& err, bool echo,
               bool live_status = false);

    void initialize() override {}
    void close() override;
    void define_grid(int columns, int rows) override;
    Widget create_master_window(int x, int y, int w, int h, int style,
                                std::string_view title) override;
    Widget create_tty_entry(Widget parent, int x, int y, int w, int h, int scroll,
                            int callback) override;
    Widget create_text_entry(Widget parent, int x, int y, int w, int h,
                             std::string_view text) override;
    Widget create_value_entry(Widget parent, int x, int y, int w, int h, double value, int chars,
                              int decimals) override;
    Widget create_graphics_frame(Widget parent, int x, int y, int w, int h, float xmin, float xmax,
                                 float ymin, float ymax, int callback) override;
    void manage() override {}
    void draw_window(Widget) override {}
    void draw_widget(Widget) override {}
    void set_active_widget(Widget) override {}
    void set_widget_status(Widget w, int typing) override;
    void set_font(Widget, std::string_view, int) override {}
    void set_warning_style(Widget w, bool on) override;
    void set_text(Widget w, std::string_view text) override;
    void set_value(Widget w, double value) override;
    void set_prompt(Widget console, std::string_view prompt) override;
    std::string typed_line(Widget console) override;
    int action() override;
    int message_box(std::string_view title, std::string_view text, int icon, int buttons) override;
    void info_box(std::string_view title, std::string_view text) override;
    void error_box(std::string_view title, std::string_view text) override;
    FileChoice file_browser(std::string_view file, std::string_view directory,
                            std::string_view filter, std::string_view title) override;
    void activate_frame(Widget frame) override;
    void clear_frame(Widget frame) override;
    FrameBounds frame_bounds(Widget frame) override;
    void move_to(float x, float y) override;
    void line_to(float x, float y) override;
    void line_colour(int index) override;
    void fill_rect(float x1, float y1, float x2, float y2) override;
    void char_size(float width, float height) override;
    void text_angle(float degrees) override;
    void draw_text(std::string_view text) override;
    // On a terminal, rewrites the status line in place when a wait has begun since it was last
    // shown.
    void flush() override;
    // The end of the input is the terminal's close request, taken by the next action().
    bool close_requested() const override { return input_ended_; }
    void keep_drawn() override { flush(); }
    void set_status_fields(std::vector<Widget> fields) override;
    void status_due() override { status_due_ = true; }
    // The form: each enabled field in turn, an empty line keeping it: a set of radio buttons
    // by the number or the caption of its choice, a check box by y or n, an edit by its new
    // text; static texts are shown; a slash ends the form there. Then "OK or Cancel": OK that
    // the dialog refuses shows the reason and asks the form again. The end of the input is
    // Cancel.
    int run_dialog(Dialog& dialog) override;

    // Reads from `in` from now on, as from a new terminal: its end is a new close request.
    void set_input(std::istream& in);

    // What tests and the SVG writer look at.
    const std::vector<TtyWidget>& widgets() const { return widgets_; }
    const TtyWidget& widget(Widget w) const { return widgets_.at(static_cast<size_t>(w - 1)); }
    const std::vector<DrawOp>& drawing() const { return drawing_; }
    const std::string& prompt() const { return prompt_; }
    bool warning_style() const { return warning_; }
    // The one-line summary of the status panel as it now stands ("" without a panel).
    std::string status_line() const;
    // The drawing of the active frame since it was last cleared, as an SVG document.
    std::string svg() const;

  private:
    Widget add(TtyWidget w);
    bool next_line(std::string& line);
    void echo(std::string_view shown_prompt, std::string_view line);
    // Asks a question of the form; false at the end of the input.
    bool ask(const std::string& question, std::string& answer);
    // One pass through the form's pages; false at the end of the input.
    bool ask_pages(Dialog& dialog);
    // The state at rest: prints the status line when it differs from the one printed last.
    void show_status();
    // Wipes the status line shown in place, so that other output starts at a clean line.
    void settle_live_status();
    // A box with one button: its title and text on the error stream.
    void print_box(std::string_view title, std::string_view text);

    std::istream* in_;
    std::ostream* out_;
    std::ostream* err_;
    bool echo_;
    bool input_ended_ = false;
    bool end_asked_close_ = false;  // the end of the input asked to close; no box since
    std::string typed_;
    std::string prompt_;
    bool warning_ = false;
    std::vector<TtyWidget> widgets_;
    std::vector<DrawOp> drawing_;
    Widget frame_ = 0;
    std::vector<Widget> status_fields_;
    std::string status_shown_;  // the status line printed last at rest
    bool status_due_ = false;   // a wait has begun since the line was last shown in place
    bool live_status_ = false;  // standard output is a terminal
    std::string live_shown_;    // the status line now shown in place; empty when none
};

}  // namespace kit::tty
