// The kit's dialog service: a dialog record made from templates (a frame and its pages of
// controls, each page one tab), the program's callbacks on its controls, and a modal run by
// the backend. The record holds every control's state (ticked, enabled, text): a backend only
// shows it and hands on what the operator does through click(), type() and the closing button.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// Ids of the frame's closing buttons, as run_dialog returns them.
inline constexpr int DIALOG_OK = 1;
inline constexpr int DIALOG_CANCEL = 2;  // also the close box

enum class ControlKind {
    label,  // a caption; with an id, a static text the program may change
    edit,   // one line of text
    check,  // a check box
    radio,  // a radio button: one of its choice set is ticked
};

struct DialogControl {
    int id = 0;  // the template's control id; 0 for a caption that has none
    ControlKind kind = ControlKind::label;
    std::string caption;  // shown on or beside the control
    std::string prompt;   // what a line-oriented form asks for it ("" as the caption)
    std::string group;    // the group box it lies in ("" none)
    int row = 0;          // place in its group's (or the page's) grid
    int column = 0;
    int choice = 0;  // radio buttons: the set of one choice they belong to
    int chars = 0;   // edit: width in characters
    bool ticked = false;
    bool enabled = true;
    std::string text;  // edit and static text
};

struct DialogPage {
    int id = 0;         // template id
    std::string title;  // tab label
    std::vector<DialogControl> controls;
};

class Dialog {
  public:
    // A callback of a control: the page (template id) and the control id clicked.
    using Callback = std::function<void(Dialog&, int page, int id)>;
    // Asked when OK is pressed: a message that refuses OK, or "" to let it close the dialog.
    using OkCheck = std::function<std::string(const Dialog&)>;

    Dialog(std::string title, std::vector<DialogPage> pages)
        : title_(std::move(title)), pages_(std::move(pages)) {}

    const std::string& title() const { return title_; }
    const std::vector<DialogPage>& pages() const { return pages_; }
    // The control `id` of page `page`; null when there is none.
    DialogControl* control(int page, int id);
    const DialogControl* control(int page, int id) const;

    // The program's side: callbacks and the test of OK.
    void on_click(int page, int id, Callback callback);
    void on_ok(OkCheck check) { ok_check_ = std::move(check); }
    void set_ticked(int page, int id, bool ticked);
    void set_enabled(int page, int id, bool enabled);
    void set_text(int page, int id, std::string_view text);
    bool ticked(int page, int id) const;
    std::string text(int page, int id) const;

    // The operator's side. A click ticks a radio button and clears the others of its set, or
    // turns a check box over, then runs the control's callback; a disabled control takes none.
    void click(int page, int id);
    void type(int page, int id, std::string_view text);
    // Why OK may not close the dialog now ("" when it may).
    std::string ok_refusal() const { return ok_check_ ? ok_check_(*this) : std::string(); }

  private:
    std::string title_;
    std::vector<DialogPage> pages_;
    std::map<std::pair<int, int>, Callback> callbacks_;
    OkCheck ok_check_;
};

// Runs the dialog modally, tab 1 shown first; the id of the button that closed it.
int run_dialog(Dialog& dialog);

}  // namespace kit
