/*
 * Shows one line in a label, either plain text or a number. The constructor used settles which:
 * the value constructor raises chars_ to at least 1, and a chars_ above 0 is what set_value takes
 * as the sign to format by width and decimals.
 */
#include "kit/qt/field_widget.h"

#include "kit/qt/fixed_font.h"
#include "kit/qt/text.h"
#include "kit/value_text.h"

namespace kit::qt {

static QFont field_font() {
    return fixed_pitch_font(9);
}

FieldWidget::FieldWidget(QWidget* parent, std::string_view text) : QLabel(parent) {
    setFont(field_font());
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    set_text(text);
}

FieldWidget::FieldWidget(QWidget* parent, double value, int chars, int decimals)
    : QLabel(parent), chars_(chars > 0 ? chars : 1), decimals_(decimals) {
    setFont(field_font());
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    // A sunken white box, as an entry field looks.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setMargin(1);
    set_value(value);
}

void FieldWidget::set_text(std::string_view text) {
    setText(qt_text(text));
}

void FieldWidget::set_value(double value) {
    value_ = value;
    // A text field has no width to format to, so Qt's six significant digits apply: 1234567 shows
    // as 1.23457e+06.
    if (!is_value_field()) {
        setText(QString::number(value));
        return;
    }
    set_text(shown_value(value, chars_, decimals_));
}

}  // namespace kit::qt
