/*
 * Builds a console from a read-only output pane above a prompt and a one-line input. Typed Enter
 * and each line break in pasted or dropped text lead to ConsoleWidget::enter(), which empties the
 * input and emits line_entered; output arrives through append_line() and echo_line(). The output
 * pane takes no focus, so the input also handles copying its selection. set_typing() and
 * focus_input() work together through focus_wanted_, since a disabled input cannot hold the focus.
 */
#include "kit/qt/console_widget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/qt/fixed_font.h"
#include "kit/qt/text.h"

namespace kit::qt {

// Floor for the kept output: a scroll of 50 still keeps 200 lines, while 500 keeps 500.
static constexpr int LEAST_LINES = 200;

ConsoleInput::ConsoleInput(QWidget* parent, std::function<void()> enter,
                           std::function<void()> copy_output)
    : QLineEdit(parent), enter_(std::move(enter)), copy_output_(std::move(copy_output)) {
    setMaxLength(ConsoleWidget::LINE_LENGTH);
}

void ConsoleInput::paste_lines(const QString& text) {
    // The two-character ending is tried first; otherwise a CR LF pair would count as two breaks
    // and enter an empty line between.
    static const QRegularExpression line_end(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(line_end);
    insert(lines.front());
    // Only text followed by a break is entered: pasting a, a line break and b enters a and leaves
    // b in the line for editing, while a final break leaves the line empty. Text already typed is
    // entered with the first piece.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        enter_();
        insert(lines[i]);
    }
}

void ConsoleInput::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        paste_lines(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
        return;
    }
    // The output never takes the focus: its selection is copied from here.
    if (event->matches(QKeySequence::Copy) && !hasSelectedText()) {
        copy_output_();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ConsoleInput::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the window system's selection.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        paste_lines(QGuiApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void ConsoleInput::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QStringLiteral("edit-paste")) continue;
        // Drops the standard paste, which would otherwise run as well and insert the text a second
        // time.
        action->disconnect();
        connect(action, &QAction::triggered, this,
                [this] { paste_lines(QGuiApplication::clipboard()->text(QClipboard::Clipboard)); });
    }
    menu->popup(event->globalPos());
}

void ConsoleInput::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    paste_lines(event->mimeData()->text());
    event->acceptProposedAction();
}

ConsoleWidget::ConsoleWidget(QWidget* parent, int scroll)
    : QWidget(parent),
      output_(new QPlainTextEdit(this)),
      prompt_(new QLabel(this)),
      input_(new ConsoleInput(
          this, [this] { enter(); }, [this] { copy_output(); })) {
    output_->setReadOnly(true);
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    output_->setMaximumBlockCount(std::max(scroll, LEAST_LINES));
    output_->setFocusPolicy(Qt::NoFocus);
    prompt_->setTextFormat(Qt::PlainText);
    warning_.setForeground(QColor(200, 0, 0));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(prompt_);
    row->addWidget(input_, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(output_, 1);
    column->addLayout(row);

    set_console_font(fixed_pitch_font());
    connect(input_, &QLineEdit::returnPressed, this, &ConsoleWidget::enter);
}

void ConsoleWidget::append_line(std::string_view text) {
    // A separate cursor leaves the view's own one, and with it the operator's selection, alone.
    QTextCursor cursor(output_->document());
    cursor.movePosition(QTextCursor::End);
    // A new document already holds one empty block; the first line fills it instead of starting
    // below a blank one.
    if (!empty_) cursor.insertBlock();
    cursor.insertText(qt_text(text), warning_on_ ? warning_ : normal_);
    empty_ = false;
    QScrollBar* bar = output_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ConsoleWidget::echo_line(std::string_view line) {
    append_line(program_text(prompt_->text()) + std::string(line));
}

void ConsoleWidget::set_prompt(std::string_view prompt) {
    prompt_->setText(qt_text(prompt));
}

void ConsoleWidget::set_typing(bool allowed) {
    prompt_->setEnabled(allowed);
    input_->setEnabled(allowed);
    // A disabled line loses the focus and cannot take it: a focus asked for meanwhile is
    // given now.
    if (allowed && focus_wanted_) input_->setFocus(Qt::OtherFocusReason);
}

void ConsoleWidget::set_warning_style(bool on) {
    warning_on_ = on;
}

void ConsoleWidget::set_console_font(const QFont& font) {
    output_->setFont(font);
    prompt_->setFont(font);
    input_->setFont(font);
}

void ConsoleWidget::focus_input() {
    // Stays set, so each later set_typing(true) gives the focus back to the input.
    focus_wanted_ = true;
    input_->setFocus(Qt::OtherFocusReason);
}

bool ConsoleWidget::copy_output() {
    if (!output_->textCursor().hasSelection()) return false;
    output_->copy();
    return true;
}

QStringList ConsoleWidget::lines() const {
    QStringList result;
    // The empty document still has its one block, which would be reported as an empty line.
    if (empty_) return result;
    for (QTextBlock b = output_->document()->begin(); b.isValid(); b = b.next()) {
        result << b.text();
    }
    return result;
}

QString ConsoleWidget::prompt() const {
    return prompt_->text();
}

void ConsoleWidget::enter() {
    const QString line = input_->text().left(LINE_LENGTH);
    // Each command's line starts with an empty undo history: clear() would keep the line taken
    // as an edit to undo, so that Ctrl+Z brought earlier commands back and the history grew
    // with every command.
    input_->setText(QString());
    // Sent last, when the input is already empty, so that whatever a receiver puts into the line
    // is not wiped afterwards.
    emit line_entered(line);
}

}  // namespace kit::qt
