// A one-line field of the main window: a text field (labels, names, status texts) or a value
// field showing a real with a given number of characters and decimals.
#pragma once

#include <QLabel>
#include <string_view>

namespace kit::qt {

class FieldWidget : public QLabel {
    Q_OBJECT

  public:
    // A text field showing `text`.
    FieldWidget(QWidget* parent, std::string_view text);
    // A value field of `chars` characters with `decimals` decimals.
    FieldWidget(QWidget* parent, double value, int chars, int decimals);

    void set_text(std::string_view text);
    void set_value(double value);
    double value() const { return value_; }
    bool is_value_field() const { return chars_ > 0; }

  private:
    double value_ = 0;
    int chars_ = 0;  // 0 for a text field
    int decimals_ = 0;
};

}  // namespace kit::qt
