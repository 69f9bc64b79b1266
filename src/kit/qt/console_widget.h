// The console: scrolling output lines above one input line of 80 characters behind a prompt.
// Enter hands the typed line on; the line is echoed, behind the prompt of the moment, when the
// program takes it (echo_line), so that lines typed ahead show where and when they are used.
#pragma once

#include <QLineEdit>
#include <QTextCharFormat>
#include <QWidget>
#include <functional>
#include <string_view>

class QLabel;
class QPlainTextEdit;

namespace kit::qt {

// The input line. Pasted text with line ends is typed line by line: each line end is an Enter,
// the text after the last one stays in the line. Ctrl+C with nothing selected here copies what
// is selected in the output.
class ConsoleInput : public QLineEdit {
  public:
    ConsoleInput(QWidget* parent, std::function<void()> enter, std::function<void()> copy_output);

    // Takes `text` as typed at the cursor.
    void paste_lines(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    std::function<void()> enter_;
    std::function<void()> copy_output_;
};

class ConsoleWidget : public QWidget {
    Q_OBJECT

  public:
    static constexpr int LINE_LENGTH = 80;

    // Keeps the last `scroll` output lines, never fewer than 200.
    ConsoleWidget(QWidget* parent, int scroll);

    void append_line(std::string_view text);
    // The exchange as the operator sees it: the prompt now shown, then the line taken.
    void echo_line(std::string_view line);
    void set_prompt(std::string_view prompt);
    // Typing allowed or not; allowed after a focus request, the input line has the focus.
    void set_typing(bool allowed);
    void set_warning_style(bool on);
    void set_console_font(const QFont& font);
    // The input line is to have the keyboard focus, now or as soon as it takes typing.
    void focus_input();
    // Copies the output's selection to the clipboard; false when nothing is selected there.
    bool copy_output();

    // For tests and screenshots.
    QStringList lines() const;
    QString prompt() const;
    ConsoleInput* input() const { return input_; }
    QPlainTextEdit* output() const { return output_; }

  signals:
    void line_entered(const QString& line);

  private:
    void enter();

    QPlainTextEdit* output_;
    QLabel* prompt_;
    ConsoleInput* input_;
    bool empty_ = true;  // no line written yet: the document's first block is still free
    bool focus_wanted_ = false;
    QTextCharFormat normal_;
    QTextCharFormat warning_;
    bool warning_on_ = false;
};

}  // namespace kit::qt
