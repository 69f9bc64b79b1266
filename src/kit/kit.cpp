/*
 * Turns the kit's free functions into calls on one Backend object, so the program draws, asks and
 * waits in the same way on a terminal or in a window. Each operation fetches the object through
 * backend() at the moment of the call and adds no state or checks of its own. The one shared state
 * is the pointer current, set by use_backend() or, failing that, filled with a terminal backend on
 * first use. A backend should be chosen before gmInitializeMenu(), since a later switch sends
 * calls to an object that was not initialized through it.
 */
#include "kit/kit.h"

#include <utility>

#include "kit/tty/tty_backend.h"

namespace kit {

// Not owned: whoever passes an object to use_backend() must keep it alive while kit functions may
// still be called.
static Backend* current = nullptr;

// Null is allowed: the next backend() call then falls back to the terminal. The backend replaced
// is neither closed nor deleted here.
void use_backend(Backend* b) {
    current = b;
}

Backend& backend() {
    if (current == nullptr) {
        // Built on the first call that finds no backend, and only once; a program that sets its
        // own first does not construct it. After use_backend(nullptr) the same object is taken
        // again, with whatever state it had.
        static tty::TtyBackend terminal;
        current = &terminal;
    }
    return *current;
}

void gmInitializeMenu() {
    backend().initialize();
}
void gmCloseMenu() {
    backend().close();
}
void gmDefineGuiGrid(int columns, int rows) {
    backend().define_grid(columns, rows);
}
Widget gmCreateMasterWindow(int x, int y, int w, int h, int style, std::string_view title) {
    return backend().create_master_window(x, y, w, h, style, title);
}
Widget gmCreateTTYEntry(Widget parent, int x, int y, int w, int h, int scroll, int callback) {
    return backend().create_tty_entry(parent, x, y, w, h, scroll, callback);
}
Widget gmCreateTextEntry(Widget parent, int x, int y, int w, int h, std::string_view text) {
    return backend().create_text_entry(parent, x, y, w, h, text);
}
Widget gmCreateValueEntry(Widget parent, int x, int y, int w, int h, double value, int chars,
                          int decimals) {
    return backend().create_value_entry(parent, x, y, w, h, value, chars, decimals);
}
Widget gmCreateGraphicsFrame(Widget parent, int x, int y, int w, int h, float xmin, float xmax,
                             float ymin, float ymax, int callback) {
    return backend().create_graphics_frame(parent, x, y, w, h, xmin, xmax, ymin, ymax, callback);
}
void gmManage() {
    backend().manage();
}
void gmDrawWindow(Widget w) {
    backend().draw_window(w);
}
void gmDrawWidget(Widget w) {
    backend().draw_widget(w);
}
void gmSetActiveWidget(Widget w) {
    backend().set_active_widget(w);
}
void gmSetWidgetStatus(Widget w, int typing) {
    backend().set_widget_status(w, typing);
}
void gmSetFontAttribs(Widget w, std::string_view family, int size) {
    backend().set_font(w, family, size);
}
void gmSetWarningStyle(Widget w, bool on) {
    backend().set_warning_style(w, on);
}
void gmSetTextSetting(Widget w, std::string_view text) {
    backend().set_text(w, text);
}
void gmSetValueSetting(Widget w, double value) {
    backend().set_value(w, value);
}
void gmSetWidgetProp(Widget console, std::string_view prompt) {
    backend().set_prompt(console, prompt);
}
std::string gmEnqTextSetting(Widget console) {
    return backend().typed_line(console);
}
int gmAction() {
    return backend().action();
}
int gmDisplayMessageBox(std::string_view title, std::string_view text, int icon, int buttons) {
    return backend().message_box(title, text, icon, buttons);
}
void gmDisplayInfoBox(std::string_view title, std::string_view text) {
    backend().info_box(title, text);
}
void gmDisplayErrorBox(std::string_view title, std::string_view text) {
    backend().error_box(title, text);
}
FileChoice gmFileBrowser(std::string_view file, std::string_view directory, std::string_view filter,
                         std::string_view title) {
    return backend().file_browser(file, directory, filter, title);
}
void gmActivateGraphicsFrame(Widget frame) {
    backend().activate_frame(frame);
}
void gmClearGraphicsFrame(Widget frame) {
    backend().clear_frame(frame);
}
FrameBounds gmEnqGraphicsFrameBounds(Widget frame) {
    return backend().frame_bounds(frame);
}

void MOVTO2(float x, float y) {
    backend().move_to(x, y);
}
void LINTO2(float x, float y) {
    backend().line_to(x, y);
}
void LINCOL(int index) {
    backend().line_colour(index);
}
void RFILL(float x1, float y1, float x2, float y2) {
    backend().fill_rect(x1, y1, x2, y2);
}
void CHASIZ(float width, float height) {
    backend().char_size(width, height);
}
void GSETSTRANGLE(float degrees) {
    backend().text_angle(degrees);
}
void CHASTR(std::string_view text) {
    backend().draw_text(text);
}
// Ends in the same draw_text() as CHASTR, so a backend cannot tell the two apart.
void GDISPLAYSTR(std::string_view text) {
    backend().draw_text(text);
}
void FLUSHG() {
    backend().flush();
}

bool close_requested() {
    return backend().close_requested();
}
void keep_drawn() {
    backend().keep_drawn();
}
void set_status_fields(std::vector<Widget> fields) {
    // The list is taken by value and moved on, which saves a second copy.
    backend().set_status_fields(std::move(fields));
}
void status_due() {
    backend().status_due();
}

}  // namespace kit
