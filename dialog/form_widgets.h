// The custom controls of SettingsForm.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QFrame>
#include <QScrollBar>

namespace Orvanel {

class SettingsForm;

// The picture box: a 2-pixel sunken panel whose mouse and paint events go to the form.
class PreviewBox : public QFrame {
public:
    PreviewBox(SettingsForm& form, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    SettingsForm& form_;
};

// A horizontal scroll bar that sets a value. Its keys move the thumb the way it is drawn, as on
// a slider: Right, Up and Page Up add, Left, Down and Page Down take away, Home and End go to the
// ends, with Left and Right swapped in a right-to-left layout. The mouse wheel keeps the
// scroll-bar direction, towards the start when turned away from the user.
class ValueScrollBar : public QScrollBar {
public:
    explicit ValueScrollBar(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// A flat check box: a coloured square with the check mark's box centred on it.
class ColourCheckBox : public QCheckBox {
public:
    ColourCheckBox(const QColor& colour, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QColor colour_;
};

}  // namespace Orvanel
