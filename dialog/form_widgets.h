// Private header: the two custom controls of SettingsForm.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QFrame>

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
