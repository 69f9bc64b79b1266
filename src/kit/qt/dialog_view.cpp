#include "kit/qt/dialog_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/qt/text.h"

namespace kit::qt {

DialogView::DialogView(Dialog& dialog, QWidget* parent)
    : QDialog(parent),
      dialog_(dialog),
      tabs_(new QTabWidget(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(qt_text(dialog.title()));
    for (const DialogPage& page : dialog.pages())
        tabs_->addTab(make_page(page), qt_text(page.title));
    tabs_->setCurrentIndex(0);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &DialogView::ok_pressed);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Cancel stands left of OK, the pair in the middle under the tabs, as the dialog's template
    // places them; the Tab key still comes to OK first.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addWidget(tabs_);
    column->addLayout(buttons);
    // Tab goes from the tabs through the shown page's fields, then to OK and Cancel (the fields
    // of the pages not shown are passed over).
    QWidget* previous = tabs_;
    for (QWidget* w : focus_order_) {
        setTabOrder(previous, w);
        previous = w;
    }
    setTabOrder(previous, ok_);
    setTabOrder(ok_, cancel_);
    refresh();
}

QWidget* DialogView::control(int page, int id) const {
    const auto found = controls_.find({page, id});
    return found != controls_.end() ? found->second : nullptr;
}

// The page's controls in grids: one group box per group, in the order the groups first come.
QWidget* DialogView::make_page(const DialogPage& page) {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    std::map<std::string, QGridLayout*> grids;
    for (const DialogControl& c : page.controls) {
        QGridLayout*& grid = grids[c.group];
        if (grid == nullptr) {
            QWidget* holder = c.group.empty() ? new QWidget : new QGroupBox(qt_text(c.group));
            grid = new QGridLayout(holder);
            column->addWidget(holder);
        }
        grid->addWidget(make_control(page, c), c.row, c.column);
    }
    // The fields keep their widths; what is left goes to the right.
    for (const auto& entry : grids) entry.second->setColumnStretch(entry.second->columnCount(), 1);
    column->addStretch(1);
    return widget;
}

QWidget* DialogView::make_control(const DialogPage& page, const DialogControl& c) {
    const int page_id = page.id;
    const int id = c.id;
    QWidget* w = nullptr;
    switch (c.kind) {
        case ControlKind::label:
            w = new QLabel(qt_text(c.caption));
            break;
        case ControlKind::edit: {
            auto* edit = new QLineEdit;
            edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                (std::max(c.chars, 3) + 3));
            connect(edit, &QLineEdit::textEdited, this, [this, page_id, id](const QString& text) {
                dialog_.type(page_id, id, program_text(text));
            });
            w = edit;
            break;
        }
        case ControlKind::check:
        case ControlKind::radio: {
            QAbstractButton* button = nullptr;
            if (c.kind == ControlKind::check) {
                button = new QCheckBox(qt_text(c.caption));
            } else {
                auto* radio = new QRadioButton(qt_text(c.caption));
                // The record says which button of a set is ticked.
                radio->setAutoExclusive(false);
                button = radio;
            }
            connect(button, &QAbstractButton::clicked, this, [this, page_id, id] {
                dialog_.click(page_id, id);
                refresh();
            });
            w = button;
            break;
        }
    }
    if (id != 0) controls_[{page_id, id}] = w;
    if (c.kind != ControlKind::label) focus_order_.push_back(w);
    if (c.kind == ControlKind::radio) {
        // Arrow keys go through the buttons of one choice, which is one stop of the Tab key.
        QButtonGroup*& set = choices_[{page_id, c.choice}];
        if (set == nullptr) {
            set = new QButtonGroup(this);
            set->setExclusive(false);
        }
        set->addButton(static_cast<QAbstractButton*>(w));
        // The buttons of a choice but its ticked one are no stops of the Tab key, which Qt's
        // own arrow keys pass over: the view moves through the choice itself.
        w->installEventFilter(this);
    }
    return w;
}

bool DialogView::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (event->type() != QEvent::KeyPress || button == nullptr || button->group() == nullptr)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
        return QDialog::eventFilter(watched, event);
    switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            step_choice(button, false);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            step_choice(button, true);
            return true;
        default:
            return QDialog::eventFilter(watched, event);
    }
}

// The focus goes to the next (or previous) button of the choice that can take it, staying at
// the ends; from the ticked button the tick goes too, a click on the record as the mouse's.
void DialogView::step_choice(QAbstractButton* from, bool forward) {
    const QList<QAbstractButton*> set = from->group()->buttons();
    const qsizetype step = forward ? 1 : -1;
    for (qsizetype k = set.indexOf(from) + step; k >= 0 && k < set.size(); k += step) {
        QAbstractButton* to = set[k];
        if (!to->isEnabled() || to->isHidden()) continue;
        if (from->isChecked()) to->click();
        to->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

// The ticked button of a choice (else its first) is the choice's stop of the Tab key.
void DialogView::set_choice_stops() {
    for (const auto& entry : choices_) {
        const QList<QAbstractButton*> set = entry.second->buttons();
        QAbstractButton* stop = set.front();
        for (QAbstractButton* b : set) {
            if (b->isChecked()) stop = b;
        }
        for (QAbstractButton* b : set)
            b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void DialogView::refresh() {
    for (const auto& [key, w] : controls_) {
        const DialogControl* c = dialog_.control(key.first, key.second);
        if (c == nullptr) continue;
        w->setEnabled(c->enabled);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->text() != qt_text(c->text)) edit->setText(qt_text(c->text));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setChecked(c->ticked);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(qt_text(c->text.empty() ? c->caption : c->text));
        }
    }
    set_choice_stops();
}

void DialogView::ok_pressed() {
    const std::string refusal = dialog_.ok_refusal();
    if (refusal.empty()) {
        accept();
        return;
    }
    QMessageBox box(QMessageBox::Warning, windowTitle(), qt_text(refusal), QMessageBox::Ok, this);
    // A short reason would make the box too narrow for the dialog's title, which the window
    // manager would then cut: the box is made wide enough to show it whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(
            new QSpacerItem(refusal_width(), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

int DialogView::refusal_width() const {
    // The window manager's title font is larger and bolder than the dialog's; its buttons
    // take room beside the title.
    return fontMetrics().horizontalAdvance(windowTitle()) * 3 / 2 + TITLE_BUTTONS_WIDTH;
}

}  // namespace kit::qt
