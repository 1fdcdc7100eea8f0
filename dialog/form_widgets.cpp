/*
 * Forwards the preview's mouse and paint events to SettingsForm, and adjusts how a scroll bar
 * takes keys and how a check box is drawn and clicked. PreviewBox keeps no image or drag state; it
 * holds only a reference to the form, which must outlive its use.
 */
#include "form_widgets.h"

#include <QMouseEvent>
#include <QPainter>

#include "settings_form.h"

namespace Orvanel {

PreviewBox::PreviewBox(SettingsForm& form, QWidget* parent) : QFrame(parent), form_(form) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setCursor(Qt::SizeAllCursor);
    setFocusPolicy(Qt::NoFocus);
}

void PreviewBox::mousePressEvent(QMouseEvent* e) {
    form_.Preview_MouseDown(e);
}
void PreviewBox::mouseMoveEvent(QMouseEvent* e) {
    form_.Preview_MouseMove(e);
}
void PreviewBox::mouseReleaseEvent(QMouseEvent* e) {
    form_.Preview_MouseUp(e);
}

void PreviewBox::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter painter(this);
    const QRect client = contentsRect();
    // The clip is set before the origin moves, while client is still in widget coordinates. The
    // form then draws from (0, 0) inside the frame and cannot paint over the border.
    painter.setClipRect(client);
    painter.translate(client.topLeft());
    form_.Preview_OnPaint(painter);
}

ValueScrollBar::ValueScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

// A scroll bar's controls are inverted so that its wheel scrolls towards the start; that
// inversion also turns its arrow and page keys against the thumb, so they are handled with the
// controls of a slider.
void ValueScrollBar::keyPressEvent(QKeyEvent* e) {
    const bool wheel_inverted = invertedControls();
    setInvertedControls(false);
    QScrollBar::keyPressEvent(e);
    setInvertedControls(wheel_inverted);
}

ColourCheckBox::ColourCheckBox(const QColor& colour, QWidget* parent)
    : QCheckBox(parent), colour_(colour) {}

void ColourCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
    // At most 13 pixels, less in a small widget. A 20 by 16 widget gives side 13 at (3, 1), by
    // integer division.
    const int side = qMin(13, qMin(width(), height()));
    const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
    painter.fillRect(box, isEnabled() ? Qt::white : Qt::lightGray);
    painter.setPen(QPen(Qt::black, 1));
    // A one-pixel outline extends one pixel past the rectangle's width and height, so it is shrunk
    // to stay inside.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (!isChecked()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    const QPointF corner = box.topLeft();
    const qreal s = side;
    // Points are fractions of the side, so the tick scales with the box.
    const QPointF tick[] = {corner + QPointF(0.22 * s, 0.5 * s),
                            corner + QPointF(0.42 * s, 0.72 * s),
                            corner + QPointF(0.78 * s, 0.28 * s)};
    painter.drawPolyline(tick, 3);
}

// The whole coloured square reacts to clicks, matching what paintEvent fills.
bool ColourCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

}  // namespace Orvanel
