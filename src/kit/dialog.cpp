/*
 * Keeps a dialog's state in its pages of controls and changes it from two sides: the setters for
 * the program, click() and type() for the operator. Both find their target through control(), so a
 * change to a missing control is dropped. run_dialog() hands the record to the current backend.
 */
#include "kit/dialog.h"

#include "kit/kit.h"

namespace kit {

DialogControl* Dialog::control(int page, int id) {
    // The search is written once, in the const overload; this overload runs only on a Dialog that
    // is not const.
    return const_cast<DialogControl*>(std::as_const(*this).control(page, id));
}

const DialogControl* Dialog::control(int page, int id) const {
    for (const DialogPage& p : pages_) {
        if (p.id != page) continue;
        for (const DialogControl& c : p.controls) {
            // Id 0 marks captions without an id and may occur many times, so it never matches.
            if (c.id == id && id != 0) return &c;
        }
    }
    return nullptr;
}

void Dialog::on_click(int page, int id, Callback callback) {
    callbacks_[{page, id}] = std::move(callback);
}

// Unlike click(), this neither clears the other radio buttons of the set nor runs a callback.
void Dialog::set_ticked(int page, int id, bool ticked) {
    if (DialogControl* c = control(page, id)) c->ticked = ticked;
}

void Dialog::set_enabled(int page, int id, bool enabled) {
    if (DialogControl* c = control(page, id)) c->enabled = enabled;
}

void Dialog::set_text(int page, int id, std::string_view text) {
    if (DialogControl* c = control(page, id)) c->text = std::string(text);
}

bool Dialog::ticked(int page, int id) const {
    const DialogControl* c = control(page, id);
    return c != nullptr && c->ticked;
}

std::string Dialog::text(int page, int id) const {
    const DialogControl* c = control(page, id);
    return c != nullptr ? c->text : std::string();
}

void Dialog::click(int page, int id) {
    DialogControl* c = control(page, id);
    if (c == nullptr || !c->enabled) return;
    if (c->kind == ControlKind::radio) {
        for (DialogPage& p : pages_) {
            if (p.id != page) continue;
            for (DialogControl& other : p.controls) {
                // Sets are compared within one page, so equal choice numbers on two tabs stay
                // independent.
                if (other.kind == ControlKind::radio && other.choice == c->choice) {
                    other.ticked = false;
                }
            }
        }
        c->ticked = true;
    } else if (c->kind == ControlKind::check) {
        c->ticked = !c->ticked;
    } else {
        return;
    }
    // Looked up after the state has changed, so that the callback reads the new tick.
    const auto callback = callbacks_.find({page, id});
    if (callback != callbacks_.end()) callback->second(*this, page, id);
}

void Dialog::type(int page, int id, std::string_view text) {
    DialogControl* c = control(page, id);
    if (c != nullptr && c->kind == ControlKind::edit && c->enabled) c->text = std::string(text);
}

int run_dialog(Dialog& dialog) {
    return backend().run_dialog(dialog);
}

}  // namespace kit
