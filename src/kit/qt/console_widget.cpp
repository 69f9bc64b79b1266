#include "kit/qt/console_widget.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/qt/text.h"

namespace kit::qt {

static constexpr int LEAST_LINES = 200;

ConsoleWidget::ConsoleWidget(QWidget* parent, int scroll)
    : QWidget(parent),
      output_(new QPlainTextEdit(this)),
      prompt_(new QLabel(this)),
      input_(new QLineEdit(this)) {
    output_->setReadOnly(true);
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    output_->setMaximumBlockCount(std::max(scroll, LEAST_LINES));
    output_->setFocusPolicy(Qt::NoFocus);
    prompt_->setTextFormat(Qt::PlainText);
    input_->setMaxLength(LINE_LENGTH);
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

    set_console_font(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(input_, &QLineEdit::returnPressed, this, &ConsoleWidget::enter);
}

void ConsoleWidget::append_line(std::string_view text) {
    QTextCursor cursor(output_->document());
    cursor.movePosition(QTextCursor::End);
    if (!empty_) cursor.insertBlock();
    cursor.insertText(qt_text(text), warning_on_ ? warning_ : normal_);
    empty_ = false;
    QScrollBar* bar = output_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ConsoleWidget::set_prompt(std::string_view prompt) {
    prompt_->setText(qt_text(prompt));
}

void ConsoleWidget::set_typing(bool allowed) {
    prompt_->setEnabled(allowed);
    input_->setEnabled(allowed);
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
    input_->setFocus(Qt::OtherFocusReason);
}

QStringList ConsoleWidget::lines() const {
    QStringList result;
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
    const QString line = input_->text();
    input_->clear();
    // The output keeps the exchange as the operator saw it: prompt, then the typed line.
    append_line(program_text(prompt_->text() + line));
    emit line_entered(line);
}

}  // namespace kit::qt
