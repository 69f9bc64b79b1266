// The Qt view of a kit dialog: a modal QDialog with one tab per page, OK (the default button)
// and Cancel. Each control is a widget that mirrors the dialog record: clicks and typing go to
// the record (and its callbacks), and every widget is then set again from the record. OK asks
// the record first: a refusal is shown in a box and the dialog stays open.
#pragma once

#include <QDialog>
#include <map>
#include <utility>

#include "kit/dialog.h"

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

  private:
    QWidget* make_page(const DialogPage& page);
    QWidget* make_control(const DialogPage& page, const DialogControl& c);
    // Sets every widget from the dialog record.
    void refresh();
    void ok_pressed();

    Dialog& dialog_;
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::map<std::pair<int, int>, QWidget*> controls_;
};

}  // namespace kit::qt
