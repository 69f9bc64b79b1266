// The console: scrolling output lines above one input line of 80 characters behind a prompt.
// Enter hands the typed line on and echoes it, behind its prompt, into the output.
#pragma once

#include <QTextCharFormat>
#include <QWidget>
#include <string_view>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kit::qt {

class ConsoleWidget : public QWidget {
    Q_OBJECT

  public:
    static constexpr int LINE_LENGTH = 80;

    // Keeps the last `scroll` output lines, never fewer than 200.
    ConsoleWidget(QWidget* parent, int scroll);

    void append_line(std::string_view text);
    void set_prompt(std::string_view prompt);
    void set_typing(bool allowed);
    void set_warning_style(bool on);
    void set_console_font(const QFont& font);
    void focus_input();

    // For tests and screenshots.
    QStringList lines() const;
    QString prompt() const;
    QLineEdit* input() const { return input_; }
    QPlainTextEdit* output() const { return output_; }

  signals:
    void line_entered(const QString& line);

  private:
    void enter();

    QPlainTextEdit* output_;
    QLabel* prompt_;
    QLineEdit* input_;
    bool empty_ = true;  // no line written yet: the document's first block is still free
    QTextCharFormat normal_;
    QTextCharFormat warning_;
    bool warning_on_ = false;
};

}  // namespace kit::qt
