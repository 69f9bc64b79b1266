/*
 * Draws lines, filled rectangles and text given in world units into an image, and paints that
 * image inside the frame line. The drawing methods convert through canvas_point and share the
 * current point, pen colour, character size and angle. They change the image only: the screen
 * follows at the next repaint, which the caller has to bring about.
 */
#include "kit/qt/plot_frame.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/qt/fixed_font.h"
#include "kit/qt/text.h"

namespace kit::qt {

PlotFrame::PlotFrame(QWidget* parent, QSize size, float xmin, float xmax, float ymin, float ymax)
    : QFrame(parent), xmin_(xmin), xmax_(xmax), ymin_(ymin), ymax_(ymax), pen_(colour(1)) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFixedSize(size);
    // The frame style, line width and size must be set before this, as contentsRect() depends on
    // all three.
    image_ = QImage(contentsRect().size(), QImage::Format_RGB32);
    clear();
}

QColor PlotFrame::colour(int index) {
    switch (index) {
        case 0:
            return Qt::white;
        case 2:
            return QColor(220, 0, 0);
        case 3:
            return QColor(0, 160, 0);
        case 4:
            return QColor(0, 0, 220);
        case 5:
            return QColor(200, 0, 200);
        case 6:
            return QColor(0, 170, 170);
        case 7:
            return QColor(200, 170, 0);
        default:
            return Qt::black;
    }
}

// World to image coordinates: the world's limits fall on the outermost pixels.
QPointF PlotFrame::canvas_point(float x, float y) const {
    // The last pixel is width - 1: with 101 pixels and limits 0 to 10, x = 5 falls on pixel 50 and
    // x = 10 on pixel 100.
    const double w = image_.width() - 1;
    const double h = image_.height() - 1;
    // Equal limits would divide by zero; a span of 1 is used instead.
    const double xr = xmax_ != xmin_ ? xmax_ - xmin_ : 1.0;
    const double yr = ymax_ != ymin_ ? ymax_ - ymin_ : 1.0;
    // Image rows count downwards, so y is taken from the bottom: ymin lands on the last row and
    // ymax on row 0.
    return {(x - xmin_) / xr * w, h - (y - ymin_) / yr * h};
}

QPoint PlotFrame::pixel(float x, float y) const {
    const QPointF p = canvas_point(x, y);
    // The image starts inside the frame line, so its offset is added to get the frame's own
    // coordinates.
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))) +
           contentsRect().topLeft();
}

void PlotFrame::clear() {
    image_.fill(colour(0));
}

void PlotFrame::move_to(float x, float y) {
    px_ = x;
    py_ = y;
}

void PlotFrame::line_to(float x, float y) {
    QPainter p(&image_);
    // Width 0 is Qt's cosmetic pen, one pixel wide under any transformation.
    p.setPen(QPen(pen_, 0));
    const QPointF from = canvas_point(px_, py_);
    const QPointF to = canvas_point(x, y);
    p.drawLine(
        QPoint(static_cast<int>(std::lround(from.x())), static_cast<int>(std::lround(from.y()))),
        QPoint(static_cast<int>(std::lround(to.x())), static_cast<int>(std::lround(to.y()))));
    // The end becomes the current point, so that successive calls draw a connected line.
    px_ = x;
    py_ = y;
}

void PlotFrame::set_colour(int index) {
    pen_ = colour(index);
}

void PlotFrame::fill_rect(float x1, float y1, float x2, float y2) {
    const QPointF a = canvas_point(x1, y1);
    const QPointF b = canvas_point(x2, y2);
    // The corners may come in any order, and the y axis is flipped, so they are sorted in pixels.
    // A QRect made of two points includes both, so even equal corners fill one pixel.
    const QPoint top_left(static_cast<int>(std::lround(std::min(a.x(), b.x()))),
                          static_cast<int>(std::lround(std::min(a.y(), b.y()))));
    const QPoint bottom_right(static_cast<int>(std::lround(std::max(a.x(), b.x()))),
                              static_cast<int>(std::lround(std::max(a.y(), b.y()))));
    QPainter p(&image_);
    p.fillRect(QRect(top_left, bottom_right), pen_);
}

void PlotFrame::set_char_size(float width, float height) {
    char_width_ = width;
    char_height_ = height;
}

void PlotFrame::set_text_angle(float degrees) {
    angle_ = degrees;
}

void PlotFrame::draw_text(std::string_view text) {
    const double xr = xmax_ != xmin_ ? xmax_ - xmin_ : 1.0;
    const double yr = ymax_ != ymin_ ? ymax_ - ymin_ : 1.0;
    const double sx = (image_.width() - 1) / xr;
    const double sy = (image_.height() - 1) / yr;
    // Along the text the character pitch is the character width; across it, the height.
    const double along = std::fabs(std::cos(angle_ * std::numbers::pi / 180)) >= 0.5 ? sx : sy;
    const double across = along == sx ? sy : sx;
    QFont font = fixed_pitch_font();
    // Qt does not accept a pixel size below 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(char_height_ * across))));
    const double advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    // Letter spacing is added to each glyph's own advance, so only the difference is set: a pitch
    // of 10 pixels with glyphs of 8 needs 2. A negative difference draws the characters closer
    // together.
    font.setLetterSpacing(QFont::AbsoluteSpacing, char_width_ * along - advance);

    QPainter p(&image_);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(pen_);
    p.setFont(font);
    p.translate(canvas_point(px_, py_));
    // Qt turns clockwise for positive angles, while angle_ counts anticlockwise. The text then
    // starts at the origin, with its baseline on the current point, which stays where it was.
    p.rotate(-angle_);
    p.drawText(QPointF(0, 0), qt_text(text));
}

void PlotFrame::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.drawImage(contentsRect().topLeft(), image_);
}

void PlotFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QFrame::mousePressEvent(event);
}

}  // namespace kit::qt
