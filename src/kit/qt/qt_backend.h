// Qt6 Widgets backend of the kit: the real window.
//
// The master window is laid out on the grid; the console, text and value fields and the
// graphics frame live in it. gmAction runs a nested event loop until a callback is queued:
// Enter in the console (21, with the typed line), a close request of the master window (-1)
// and a click in the graphics frame (200). While a command runs no user input is read, but
// every field update and flush of the drawing repaints at once and lets the window system's
// other events through, so the window stays drawn and shows progress; a close request made
// meanwhile waits in the queue for the next gmAction. Console lines come in bursts: they are
// painted at most every CONSOLE_PAINT_MS while they come, and with the next field update,
// flush, box or wait for the operator; long work without output and every wait on the
// controller keep the window drawn through keep_drawn. While the console is closed to typing
// the pointer shows that the program works. Boxes are modal dialogs centred on the main window
// once the window manager has placed it; the file browser leaves the main window free, so that
// a close request made meanwhile cancels the browser and waits for the program. A QApplication
// must exist before the backend is used.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <deque>
#include <string>
#include <vector>

#include "kit/kit.h"

class QEventLoop;
class QWidget;

namespace kit::qt {

class ConsoleWidget;
class FieldWidget;
class MasterWindow;
class PlotFrame;

class QtBackend : public Backend {
  public:
    static constexpr int CONSOLE_PAINT_MS = 40;
    // How long a box waits at most for the window manager to place the main window.
    static constexpr int PLACING_MS = 1000;

    QtBackend();
    ~QtBackend() override;

    void initialize() override;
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
    void manage() override;
    void draw_window(Widget w) override;
    void draw_widget(Widget w) override;
    void set_active_widget(Widget w) override;
    void set_widget_status(Widget w, int typing) override;
    void set_font(Widget w, std::string_view family, int size) override;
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
    void flush() override;
    bool close_requested() const override;
    void keep_drawn() override;
    // The window shows the status panel itself, every change at once.
    void set_status_fields(std::vector<Widget>) override {}
    void status_due() override {}
    int run_dialog(Dialog& dialog) override;

    // The Qt widget behind a handle (null when there is none), for tests and screenshots.
    QWidget* widget(Widget w) const;
    MasterWindow* master(Widget w) const;
    ConsoleWidget* console(Widget w) const;
    FieldWidget* field(Widget w) const;
    PlotFrame* frame(Widget w) const;
    // Callbacks queued and not yet taken by gmAction.
    std::size_t pending() const { return pending_.size(); }
    // Whether gmAction is waiting for the operator (so that input is read, not held back).
    bool waiting() const { return waiting_ != nullptr; }
    // Whether the pointer shows that the program works.
    bool busy() const { return busy_; }

  private:
    enum class Kind { master, console, field, frame };
    struct Entry {
        Kind kind;
        QPointer<QWidget> widget;
    };
    struct Event {
        int callback;
        Widget console;  // Enter in this console, with its line; 0 for other events
        std::string line;
    };
    class OperatorAnswers;

    Widget add(Kind kind, QWidget* w);
    QWidget* entry(Widget w, Kind kind) const;
    // The master window a child widget goes into: its parent's, else the last one created.
    MasterWindow* parent_window(Widget parent) const;
    // The parent of a dialog: the last master window, when there is one, placed on the screen.
    MasterWindow* dialog_parent() const;
    void set_busy(bool on);
    // Whether the window's events were let through less than CONSOLE_PAINT_MS ago.
    bool served_recently() const;
    void queue(Event event);
    // Repaints at once and lets the window system's events other than user input through.
    void show_now(QWidget* w);

    std::vector<Entry> widgets_;
    std::deque<Event> pending_;
    QEventLoop* waiting_ = nullptr;  // the loop of a gmAction in progress
    QElapsedTimer served_;           // since the window's events were last let through
    bool busy_ = false;
    std::string typed_;
    QPointer<PlotFrame> active_frame_;
};

}  // namespace kit::qt
