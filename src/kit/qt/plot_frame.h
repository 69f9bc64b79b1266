// The graphics frame: a drawing surface in world units (x to the right, y upwards) kept in an
// image, so that it is repainted whole whenever the window needs it. It holds the pen of the
// drawing operations: current point, colour index, character size and text angle.
#pragma once

#include <QFrame>
#include <QImage>
#include <QPoint>
#include <string_view>

namespace kit::qt {

class PlotFrame : public QFrame {
    Q_OBJECT

  public:
    PlotFrame(QWidget* parent, QSize size, float xmin, float xmax, float ymin, float ymax);

    float xmin() const { return xmin_; }
    float xmax() const { return xmax_; }
    float ymin() const { return ymin_; }
    float ymax() const { return ymax_; }

    void clear();
    void move_to(float x, float y);
    void line_to(float x, float y);
    void set_colour(int index);
    void fill_rect(float x1, float y1, float x2, float y2);
    void set_char_size(float width, float height);
    void set_text_angle(float degrees);
    void draw_text(std::string_view text);

    // The pixel of the drawing (in the frame's own coordinates) where a world point lies.
    QPoint pixel(float x, float y) const;
    const QImage& image() const { return image_; }
    // The colour of a colour index: 0 background, 1 black, 2 red, 3 green, 4 blue, 5 magenta,
    // 6 cyan, 7 yellow; any other index black.
    static QColor colour(int index);

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QPointF canvas_point(float x, float y) const;

    float xmin_, xmax_, ymin_, ymax_;
    QImage image_;
    float px_ = 0, py_ = 0;  // current point, world units
    QColor pen_;
    float char_width_ = 5, char_height_ = 7;  // world units
    float angle_ = 0;                         // degrees, anticlockwise
};

}  // namespace kit::qt
