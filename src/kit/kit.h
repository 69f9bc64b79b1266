// The GUI kit layer: the window, widget, box, browser and drawing operations the shell uses,
// under their own names, forwarding to one backend (terminal or Qt).
//
// Positions and sizes are in cells of the layout grid (32 x 24, y growing downwards); drawing
// coordinates are world units of the active graphics frame.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit {

using Widget = int;  // 0 = no widget

// Callback numbers returned by gmAction.
inline constexpr int CALLBACK_CLOSE = -1;    // close request of the master window
inline constexpr int CALLBACK_CONSOLE = 21;  // Enter in the console
inline constexpr int CALLBACK_PLOT = 200;    // click in the scan plot

// Answer codes of gmDisplayMessageBox.
inline constexpr int ANSWER_NO = 3;
inline constexpr int ANSWER_BROWSE_AGAIN = 4;
inline constexpr int ANSWER_YES = 6;
inline constexpr int ANSWER_OK = 1;

// Icon and button sets of gmDisplayMessageBox.
inline constexpr int ICON_QUESTION = 1;
inline constexpr int ICON_WARNING = 2;
inline constexpr int BUTTONS_OK = 0;
inline constexpr int BUTTONS_YES_NO = 3;
// Or-ed onto BUTTONS_YES_NO: No is the default button (Enter answers No), for a question whose
// Yes moves the instrument, opens it or ends the program without parking it.
inline constexpr int DEFAULT_NO = 0x100;

// The button set of a gmDisplayMessageBox, without its default.
constexpr int button_set(int buttons) {
    return buttons & ~DEFAULT_NO;
}
constexpr bool no_is_default(int buttons) {
    return (buttons & DEFAULT_NO) != 0;
}

// The answer of the file browser: a file name starting with a blank means cancelled.
struct FileChoice {
    std::string file;       // without directory
    std::string directory;  // without a final "/"
};

class Dialog;

struct FrameBounds {
    float x = 0, y = 0;           // origin, world units
    float width = 0, height = 0;  // world units
};

class Backend {
  public:
    virtual ~Backend() = default;

    virtual void initialize() = 0;
    virtual void close() = 0;
    virtual void define_grid(int columns, int rows) = 0;

    virtual Widget create_master_window(int x, int y, int w, int h, int style,
                                        std::string_view title) = 0;
    virtual Widget create_tty_entry(Widget parent, int x, int y, int w, int h, int scroll,
                                    int callback) = 0;
    virtual Widget create_text_entry(Widget parent, int x, int y, int w, int h,
                                     std::string_view text) = 0;
    virtual Widget create_value_entry(Widget parent, int x, int y, int w, int h, double value,
                                      int chars, int decimals) = 0;
    virtual Widget create_graphics_frame(Widget parent, int x, int y, int w, int h, float xmin,
                                         float xmax, float ymin, float ymax, int callback) = 0;

    virtual void manage() = 0;
    virtual void draw_window(Widget w) = 0;
    virtual void draw_widget(Widget w) = 0;
    virtual void set_active_widget(Widget w) = 0;
    virtual void set_widget_status(Widget w, int typing) = 0;
    virtual void set_font(Widget w, std::string_view family, int size) = 0;
    virtual void set_warning_style(Widget w, bool on) = 0;
    // Console: appends one line; text and value fields: replace the text.
    virtual void set_text(Widget w, std::string_view text) = 0;
    virtual void set_value(Widget w, double value) = 0;
    virtual void set_prompt(Widget console, std::string_view prompt) = 0;
    // The line typed in the console (without the prompt).
    virtual std::string typed_line(Widget console) = 0;

    virtual int action() = 0;
    virtual int message_box(std::string_view title, std::string_view text, int icon,
                            int buttons) = 0;
    virtual void info_box(std::string_view title, std::string_view text) = 0;
    virtual void error_box(std::string_view title, std::string_view text) = 0;
    virtual FileChoice file_browser(std::string_view file, std::string_view directory,
                                    std::string_view filter, std::string_view title) = 0;

    virtual void activate_frame(Widget frame) = 0;
    virtual void clear_frame(Widget frame) = 0;
    virtual FrameBounds frame_bounds(Widget frame) = 0;
    virtual void move_to(float x, float y) = 0;
    virtual void line_to(float x, float y) = 0;
    virtual void line_colour(int index) = 0;
    virtual void fill_rect(float x1, float y1, float x2, float y2) = 0;
    virtual void char_size(float width, float height) = 0;
    virtual void text_angle(float degrees) = 0;
    virtual void draw_text(std::string_view text) = 0;
    virtual void flush() = 0;
    // Whether a close request of the master window waits for the next action().
    virtual bool close_requested() const = 0;
    // Lets the window redraw itself during long work and every wait on the instrument; no user
    // input is read.
    virtual void keep_drawn() = 0;
    // The fields of the status panel, in the order a one-line summary of the instrument shows
    // them (the window shows the panel itself).
    virtual void set_status_fields(std::vector<Widget> fields) = 0;
    // A wait on the instrument has passed: the next flush of the drawing shows the panel as the
    // wait left it (the window shows every change at once; a terminal prints its summary then).
    virtual void status_due() = 0;
    // Runs a tabbed dialog modally (see kit/dialog.h); the id of the button that closed it.
    virtual int run_dialog(Dialog& dialog) = 0;
};

// The backend every operation below forwards to; the terminal backend unless another is set.
void use_backend(Backend* backend);
Backend& backend();

// GINOMENU
void gmInitializeMenu();
void gmCloseMenu();
void gmDefineGuiGrid(int columns, int rows);
Widget gmCreateMasterWindow(int x, int y, int w, int h, int style, std::string_view title);
Widget gmCreateTTYEntry(Widget parent, int x, int y, int w, int h, int scroll, int callback);
Widget gmCreateTextEntry(Widget parent, int x, int y, int w, int h, std::string_view text);
Widget gmCreateValueEntry(Widget parent, int x, int y, int w, int h, double value, int chars,
                          int decimals);
Widget gmCreateGraphicsFrame(Widget parent, int x, int y, int w, int h, float xmin, float xmax,
                             float ymin, float ymax, int callback);
void gmManage();
void gmDrawWindow(Widget w);
void gmDrawWidget(Widget w);
void gmSetActiveWidget(Widget w);
void gmSetWidgetStatus(Widget w, int typing);
void gmSetFontAttribs(Widget w, std::string_view family, int size);
void gmSetWarningStyle(Widget w, bool on);
void gmSetTextSetting(Widget w, std::string_view text);
void gmSetValueSetting(Widget w, double value);
void gmSetWidgetProp(Widget console, std::string_view prompt);
std::string gmEnqTextSetting(Widget console);
int gmAction();
int gmDisplayMessageBox(std::string_view title, std::string_view text, int icon, int buttons);
void gmDisplayInfoBox(std::string_view title, std::string_view text);
void gmDisplayErrorBox(std::string_view title, std::string_view text);
FileChoice gmFileBrowser(std::string_view file, std::string_view directory, std::string_view filter,
                         std::string_view title);
void gmActivateGraphicsFrame(Widget frame);
void gmClearGraphicsFrame(Widget frame);
FrameBounds gmEnqGraphicsFrameBounds(Widget frame);

// GINO-F
void MOVTO2(float x, float y);
void LINTO2(float x, float y);
void LINCOL(int index);
void RFILL(float x1, float y1, float x2, float y2);
void CHASIZ(float width, float height);
void GSETSTRANGLE(float degrees);
void CHASTR(std::string_view text);
void GDISPLAYSTR(std::string_view text);
void FLUSHG();

// Beyond the two kits: whether the operator has asked to close the main window and the request
// waits for the next gmAction; keeping the window drawn while a long computation or a wait on
// the instrument runs; naming the fields of the status panel, in the order in which a terminal
// summarises them on one line; and telling that a wait on the instrument has passed.
bool close_requested();
void keep_drawn();
void set_status_fields(std::vector<Widget> fields);
void status_due();

}  // namespace kit
