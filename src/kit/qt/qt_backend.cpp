/*
 * Carries out the kit's calls on Qt widgets and hands the operator's actions back one at a time.
 * Each widget created is entered in widgets_, and its place there is the number the program uses
 * for it. Signals from the widgets become events in pending_; action() takes the oldest, or waits
 * in an event loop for one. Output is painted at once through show_now, whose timer also limits
 * how often long listings are painted. Drawing calls go to the frame last activated.
 */
#include "kit/qt/qt_backend.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <iostream>

#include "kit/dialog.h"
#include "kit/qt/console_widget.h"
#include "kit/qt/dialog_view.h"
#include "kit/qt/field_widget.h"
#include "kit/qt/file_filter.h"
#include "kit/qt/fixed_font.h"
#include "kit/qt/master_window.h"
#include "kit/qt/plot_frame.h"
#include "kit/qt/text.h"

namespace kit::qt {

QtBackend::QtBackend() = default;

QtBackend::~QtBackend() {
    close();
}

void QtBackend::initialize() {
    // The program ends through its own shut-down, never because its window went away.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Can be called again, as the destructor does: with the list empty and the busy pointer gone,
// nothing is left to undo.
void QtBackend::close() {
    set_busy(false);
    for (Entry& e : widgets_) {
        if (e.kind != Kind::master || e.widget.isNull()) continue;
        auto* m = static_cast<MasterWindow*>(e.widget.data());
        // Without this the window would ignore the close and queue another close request instead.
        m->allow_close();
        m->close();
        // The window's children, the placed widgets among them, are deleted with it.
        delete m;
    }
    // Numbering starts again at 1 after this, so widget numbers from before must not be used any
    // more.
    widgets_.clear();
    pending_.clear();
}

// Nothing to set: MasterWindow has a fixed cell size.
void QtBackend::define_grid(int, int) {}

Widget QtBackend::add(Kind kind, QWidget* w) {
    widgets_.push_back({kind, w});
    // The size after the push is the number, so the first widget is 1 and 0 is left to mean no
    // widget.
    return static_cast<Widget>(widgets_.size());
}

// Gives null for a number out of range or a widget of another kind. The typed lookups below rely
// on this test for their static_cast, so add() must be given the kind that matches the widget's
// class.
QWidget* QtBackend::entry(Widget w, Kind kind) const {
    if (w <= 0 || w > static_cast<Widget>(widgets_.size())) return nullptr;
    const Entry& e = widgets_[static_cast<std::size_t>(w - 1)];
    return e.kind == kind ? e.widget.data() : nullptr;
}

QWidget* QtBackend::widget(Widget w) const {
    if (w <= 0 || w > static_cast<Widget>(widgets_.size())) return nullptr;
    return widgets_[static_cast<std::size_t>(w - 1)].widget.data();
}
MasterWindow* QtBackend::master(Widget w) const {
    return static_cast<MasterWindow*>(entry(w, Kind::master));
}
ConsoleWidget* QtBackend::console(Widget w) const {
    return static_cast<ConsoleWidget*>(entry(w, Kind::console));
}
FieldWidget* QtBackend::field(Widget w) const {
    return static_cast<FieldWidget*>(entry(w, Kind::field));
}
PlotFrame* QtBackend::frame(Widget w) const {
    return static_cast<PlotFrame*>(entry(w, Kind::frame));
}

// A number that is no master window, such as 0, falls back to the newest one that still exists;
// null when there is none.
MasterWindow* QtBackend::parent_window(Widget parent) const {
    if (MasterWindow* m = master(parent)) return m;
    for (auto e = widgets_.rbegin(); e != widgets_.rend(); ++e) {
        if (e->kind == Kind::master && !e->widget.isNull()) {
            return static_cast<MasterWindow*>(e->widget.data());
        }
    }
    return nullptr;
}

MasterWindow* QtBackend::dialog_parent() const {
    MasterWindow* m = parent_window(0);
    // A hidden window would not become exposed, and the wait would run to its full time.
    if (m == nullptr || !m->isVisible()) return m;
    // A box is centred on its parent's place: wait until the window manager has given the main
    // window its own, or the box would be centred on where the window was first asked to go.
    const QDeadlineTimer deadline(PLACING_MS);
    // The deadline ends the wait if the window is never exposed. Keys and clicks are held back
    // meanwhile, so none is acted on before the box is there.
    while (!m->windowHandle()->isExposed() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    return m;
}

void QtBackend::set_busy(bool on) {
    // Qt stacks override cursors, so each one set needs exactly one restore. Acting only on a
    // change keeps the two in balance.
    if (on == busy_) return;
    busy_ = on;
    if (on) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

Widget QtBackend::create_master_window(int, int, int w, int h, int, std::string_view title) {
    // The window manager places the window; the grid gives its size.
    auto* m = new MasterWindow(w, h, title);
    const Widget id = add(Kind::master, m);
    // Console number 0 tells action() that the event carries no typed line.
    QObject::connect(m, &MasterWindow::close_requested, [this] { queue({CALLBACK_CLOSE, 0, {}}); });
    return id;
}

Widget QtBackend::create_tty_entry(Widget parent, int x, int y, int w, int h, int scroll,
                                   int callback) {
    MasterWindow* m = parent_window(parent);
    // The create calls return 0 when there is no window to place the widget in; the lookups treat
    // it as no widget.
    if (m == nullptr) return 0;
    auto* c = new ConsoleWidget(m, scroll);
    m->place(c, x, y, w, h);
    // The number must be known before the signal is connected, as the handler captures it to tell
    // action() which console to echo on.
    const Widget id = add(Kind::console, c);
    QObject::connect(c, &ConsoleWidget::line_entered, [this, callback, id](const QString& line) {
        queue({callback, id, program_text(line)});
    });
    return id;
}

Widget QtBackend::create_text_entry(Widget parent, int x, int y, int w, int h,
                                    std::string_view text) {
    MasterWindow* m = parent_window(parent);
    if (m == nullptr) return 0;
    auto* f = new FieldWidget(m, text);
    m->place(f, x, y, w, h);
    return add(Kind::field, f);
}

Widget QtBackend::create_value_entry(Widget parent, int x, int y, int w, int h, double value,
                                     int chars, int decimals) {
    MasterWindow* m = parent_window(parent);
    if (m == nullptr) return 0;
    auto* f = new FieldWidget(m, value, chars, decimals);
    m->place(f, x, y, w, h);
    return add(Kind::field, f);
}

Widget QtBackend::create_graphics_frame(Widget parent, int x, int y, int w, int h, float xmin,
                                        float xmax, float ymin, float ymax, int callback) {
    MasterWindow* m = parent_window(parent);
    if (m == nullptr) return 0;
    // PlotFrame fixes its size when it is built, so it gets the size that place() will give it
    // from the same cells.
    auto* f = new PlotFrame(m, MasterWindow::cell_rect(x, y, w, h).size(), xmin, xmax, ymin, ymax);
    m->place(f, x, y, w, h);
    QObject::connect(f, &PlotFrame::clicked, [this, callback] { queue({callback, 0, {}}); });
    return add(Kind::frame, f);
}

void QtBackend::manage() {
    for (Entry& e : widgets_) {
        if (e.kind == Kind::master && !e.widget.isNull()) e.widget->show();
    }
    // Lets the windows appear before the program goes on; input stays queued until later.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtBackend::draw_window(Widget w) {
    if (QWidget* m = master(w)) show_now(m);
}

void QtBackend::draw_widget(Widget w) {
    if (QWidget* x = widget(w)) show_now(x);
}

void QtBackend::set_active_widget(Widget w) {
    if (ConsoleWidget* c = console(w)) {
        c->window()->activateWindow();
        // The console passes the focus to its input line, or keeps the request until typing is
        // allowed.
        c->focus_input();
    } else if (QWidget* x = widget(w)) {
        x->setFocus(Qt::OtherFocusReason);
    }
}

void QtBackend::set_widget_status(Widget w, int typing) {
    if (ConsoleWidget* c = console(w)) {
        // The console is closed to typing while the program works.
        set_busy(typing == 0);
        c->set_typing(typing != 0);
    } else if (QWidget* x = widget(w)) {
        x->setEnabled(typing != 0);
    }
}

void QtBackend::set_font(Widget w, std::string_view family, int size) {
    QWidget* x = widget(w);
    if (x == nullptr) return;
    // A family this machine lacks (such as the old "Fixedsys") becomes its fixed-pitch font.
    const QFont font = fixed_pitch_font(qt_text(family), size);
    // A console sets the font through its own method instead of on the widget as a whole.
    if (ConsoleWidget* c = console(w)) {
        c->set_console_font(font);
    } else {
        x->setFont(font);
    }
}

void QtBackend::set_warning_style(Widget w, bool on) {
    if (ConsoleWidget* c = console(w)) c->set_warning_style(on);
}

void QtBackend::set_text(Widget w, std::string_view text) {
    if (ConsoleWidget* c = console(w)) {
        // The line is added whether or not it is painted now. One skipped below appears when
        // events are next processed, in show_now, keep_drawn or action().
        c->append_line(text);
        // Painting each line of a long listing would cost more than the listing.
        if (served_recently()) return;
        show_now(c);
    } else if (FieldWidget* f = field(w)) {
        f->set_text(text);
        show_now(f);
    } else if (widget(w) == nullptr) {
        // Output before the window exists goes to the terminal that started the program.
        std::cout << text << '\n' << std::flush;
    }
}

void QtBackend::set_value(Widget w, double value) {
    if (FieldWidget* f = field(w)) {
        f->set_value(value);
        show_now(f);
    }
}

void QtBackend::set_prompt(Widget w, std::string_view prompt) {
    if (ConsoleWidget* c = console(w)) {
        c->set_prompt(prompt);
        show_now(c);
    }
}

// The line that action() took last. It stays until another line is taken; events without a line
// leave it alone.
std::string QtBackend::typed_line(Widget) {
    return typed_;
}

// The event is stored before the loop is told to quit, so action() finds it on waking. With no
// action() waiting, it stays in pending_ for the next call.
void QtBackend::queue(Event event) {
    pending_.push_back(std::move(event));
    if (waiting_ != nullptr) waiting_->quit();
}

// Only looks: the request stays queued, and action() still returns it in its turn.
bool QtBackend::close_requested() const {
    for (const Event& e : pending_) {
        if (e.callback == CALLBACK_CLOSE) return true;
    }
    return false;
}

// Meant for frequent calls during long work: events are processed only if CONSOLE_PAINT_MS has
// passed since they last were here or in show_now.
void QtBackend::keep_drawn() {
    if (served_recently()) return;
    served_.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool QtBackend::served_recently() const {
    // Before its first start the timer is invalid, which counts as not recent, so the first output
    // is painted.
    return served_.isValid() && served_.elapsed() < CONSOLE_PAINT_MS;
}

int QtBackend::action() {
    // Waits only when nothing is queued. Starting the loop with an event already there would leave
    // that event lying until another one came.
    if (pending_.empty()) {
        QEventLoop loop;
        waiting_ = &loop;
        loop.exec();
        // The loop is about to go out of scope, so queue() must not find its address any more.
        waiting_ = nullptr;
    }
    if (pending_.empty()) return 0;  // the event loop was ended from outside: no action
    Event e = std::move(pending_.front());
    pending_.pop_front();
    if (e.console != 0) {
        // A line typed ahead is shown now, behind the prompt it answers.
        if (ConsoleWidget* c = console(e.console)) c->echo_line(e.line);
        // Moved only after the echo, which still needs the line.
        typed_ = std::move(e.line);
    }
    return e.callback;
}

void QtBackend::show_now(QWidget* w) {
    // repaint() paints at once, where update() would wait for the event loop. Starting the timer
    // makes set_text and keep_drawn hold back for the next CONSOLE_PAINT_MS.
    if (w->isVisible()) w->repaint();
    served_.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The operator answers a box or the browser: the pointer is an arrow there.
class QtBackend::OperatorAnswers {
  public:
    // Notes the busy state, then clears it; the destructor puts it back on every way out. The
    // functions below declare it first, so it is destroyed last, after the box has gone.
    explicit OperatorAnswers(QtBackend& backend) : backend_(backend), busy_(backend.busy_) {
        backend_.set_busy(false);
    }
    ~OperatorAnswers() { backend_.set_busy(busy_); }
    OperatorAnswers(const OperatorAnswers&) = delete;
    OperatorAnswers& operator=(const OperatorAnswers&) = delete;

  private:
    QtBackend& backend_;
    bool busy_;
};

int QtBackend::message_box(std::string_view title, std::string_view text, int icon, int buttons) {
    const OperatorAnswers answering(*this);
    QMessageBox box(icon == ICON_QUESTION ? QMessageBox::Question : QMessageBox::Warning,
                    qt_text(title), qt_text(text), QMessageBox::NoButton, dialog_parent());
    if (button_set(buttons) == BUTTONS_YES_NO) {
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        QPushButton* no = box.addButton(QMessageBox::No);
        box.setDefaultButton(no_is_default(buttons) ? no : yes);
        // Escape and the box's close button answer No.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? ANSWER_YES : ANSWER_NO;
    }
    // The box with one button tells the operator what to do next, and its button leads back
    // to the choice that was left (the file browser).
    box.addButton(QMessageBox::Ok);
    box.exec();
    // The answer is the same however this box is closed.
    return ANSWER_BROWSE_AGAIN;
}

void QtBackend::info_box(std::string_view title, std::string_view text) {
    const OperatorAnswers answering(*this);
    QMessageBox box(QMessageBox::Information, qt_text(title), qt_text(text), QMessageBox::Ok,
                    dialog_parent());
    box.exec();
}

void QtBackend::error_box(std::string_view title, std::string_view text) {
    const OperatorAnswers answering(*this);
    QMessageBox box(QMessageBox::Critical, qt_text(title), qt_text(text), QMessageBox::Ok,
                    dialog_parent());
    box.exec();
}

FileChoice QtBackend::file_browser(std::string_view file, std::string_view directory,
                                   std::string_view filter, std::string_view title) {
    const OperatorAnswers answering(*this);
    MasterWindow* m = dialog_parent();
    QFileDialog dialog(m, qt_text(title), qt_text(directory));
    // Qt's own dialog: the platform's open dialogs refuse a name that does not exist yet,
    // and a new MAT file is chosen by typing its name.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(name_filters(filter));
    const QString proposed = qt_text(file).trimmed();
    // An empty or blank name, or one that starts with a blank, proposes no file. The test for
    // empty must come first, as front() needs a character.
    if (!file.empty() && file.front() != ' ' && !proposed.isEmpty()) dialog.selectFile(proposed);
    // The browser leaves the main window free, so that its close button is heard: a close
    // request cancels the browser and waits for the program's question.
    dialog.setWindowModality(Qt::NonModal);
    // The dialog's exec() would make it modal, so show() and a loop of its own do the waiting. The
    // finished signal ends the loop for OK, Cancel and closing alike.
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    if (m != nullptr) {
        // The same signal also queues CALLBACK_CLOSE through the connection made with the window,
        // so the request is still there for action() after the browser has gone.
        QObject::connect(m, &MasterWindow::close_requested, &dialog, &QDialog::reject);
    }
    dialog.show();
    loop.exec();
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        // A blank name means nothing was chosen. Passed in again as the file, it proposes none.
        return {" ", std::string(directory)};
    }
    const QFileInfo chosen(dialog.selectedFiles().first());
    // The chosen path is split into name and folder; the folder may differ from the one the
    // browser opened in.
    return {program_text(chosen.fileName()), program_text(chosen.absolutePath())};
}

// The view passes typing and clicks to the record as they happen, before OK or Cancel, so the
// result tells only how the dialog ended.
int QtBackend::run_dialog(Dialog& dialog) {
    const OperatorAnswers answering(*this);
    DialogView view(dialog, dialog_parent());
    return view.exec() == QDialog::Accepted ? DIALOG_OK : DIALOG_CANCEL;
}

void QtBackend::activate_frame(Widget w) {
    // A number that is no graphics frame leaves no active frame, and the drawing calls below then
    // do nothing.
    active_frame_ = frame(w);
}

void QtBackend::clear_frame(Widget w) {
    if (PlotFrame* f = frame(w)) f->clear();
}

FrameBounds QtBackend::frame_bounds(Widget w) {
    const PlotFrame* f = frame(w);
    if (f == nullptr) return {};
    // Lower corner first, then the spans: limits of 0 to 10 in x and -1 to 1 in y give 0, -1, 10,
    // 2.
    return {f->xmin(), f->ymin(), f->xmax() - f->xmin(), f->ymax() - f->ymin()};
}

void QtBackend::move_to(float x, float y) {
    // Point, colour, character size and angle are kept in each frame, so changing the active frame
    // and back loses none of them.
    if (active_frame_) active_frame_->move_to(x, y);
}
void QtBackend::line_to(float x, float y) {
    if (active_frame_) active_frame_->line_to(x, y);
}
void QtBackend::line_colour(int index) {
    if (active_frame_) active_frame_->set_colour(index);
}
void QtBackend::fill_rect(float x1, float y1, float x2, float y2) {
    if (active_frame_) active_frame_->fill_rect(x1, y1, x2, y2);
}
void QtBackend::char_size(float width, float height) {
    if (active_frame_) active_frame_->set_char_size(width, height);
}
void QtBackend::text_angle(float degrees) {
    if (active_frame_) active_frame_->set_text_angle(degrees);
}
void QtBackend::draw_text(std::string_view text) {
    if (active_frame_) active_frame_->draw_text(text);
}

void QtBackend::flush() {
    // The drawing calls change only the frame's image; this brings it to the screen.
    if (active_frame_) show_now(active_frame_);
}

}  // namespace kit::qt
