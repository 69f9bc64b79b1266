// The Qt view of a kit dialog: a modal QDialog with one tab per page, Cancel and, right of it,
// OK (the default button). Each control is a widget that mirrors the dialog record: clicks and
// typing go to the record (and its callbacks), and every widget is then set again from the record.
// OK asks the record first: a refusal is shown in a box, under the dialog's whole title, and the
// dialog stays open. The Tab key goes through the shown page's fields in their order, one stop for
// the radio buttons of a choice (the ticked one), then OK and Cancel. Within a choice the arrow
// keys go from button to button in the record's order (Left and Up back, Right and Down on,
// stopping at the ends), the tick going with them as with any radio buttons; Space ticks the button
// that has the focus. Every tick is a click on the record.
#pragma once

#include <QDialog>
#include <map>
#include <utility>
#include <vector>

#include "kit/dialog.h"

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QTabWidget;

namespace kit::qt {

class DialogView : public QDialog {
    Q_OBJECT

  public:
    DialogView(Dialog& dialog, QWidget* parent);

    // For tests and screenshots.
    QWidget* control(int page, int id) const;
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* cancel_button() const { return cancel_; }
    // The least width of the box that refuses OK, in pixels: room for the dialog's title.
    int refusal_width() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* make_page(const DialogPage& page);
    QWidget* make_control(const DialogPage& page, const DialogControl& c);
    // Sets every widget from the dialog record.
    void refresh();
    void ok_pressed();
    void set_choice_stops();
    void step_choice(QAbstractButton* from, bool forward);

    // Room for the close and other buttons beside a window's title, pixels.
    static constexpr int TITLE_BUTTONS_WIDTH = 120;

    Dialog& dialog_;
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::map<std::pair<int, int>, QWidget*> controls_;
    std::vector<QWidget*> focus_order_;                     // fields in the order of the pages
    std::map<std::pair<int, int>, QButtonGroup*> choices_;  // page and choice: its buttons
};

}  // namespace kit::qt
