// The modal dialog in which the user picks brightness, contrast and gamma and the colour
// channels each one affects, watching a live preview of part of the image that can be panned
// with the mouse. Every change goes into the record at once; FilterCancelled tells the caller,
// once the dialog has closed, whether to keep it.
//
// The layout is drawn for a dialog font whose character cell is 6 x 13 pixels; positions and
// sizes follow the actual cell of the dialog font.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <bcgfilter.h>

class QCheckBox;
class QFrame;
class QLabel;
class QMouseEvent;
class QPainter;
class QPushButton;
class QScrollBar;

namespace Orvanel {

class SettingsForm : public QDialog {
    Q_OBJECT

public:
    // fs must stay valid for the dialog's whole life.
    SettingsForm(int32_t width, int32_t height, filtersettings* fs, QWidget* parent = nullptr);
    ~SettingsForm() override;

    filtersettings* FilterSetting = nullptr;
    bool FilterCancelled = true;
    bool MouseButtonDown = false;  // the left button drags the preview
    QImage PreviewBitmap;          // as large as the preview's client area
    QRect SourceRect;              // the part of the image shown, in image pixels
    QRect DestinationRect;         // where it is drawn in the preview's client area
    int32_t SWidth = 0;
    int32_t SHeight = 0;
    int32_t LastX = 0;  // last pointer position of a drag, in preview client coordinates
    int32_t LastY = 0;
    int32_t init = 1;  // 1 while the constructor sets the controls up; the handlers then do nothing
    QImage::Format pFormat = QImage::Format_Invalid;

    QFrame* Preview = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QScrollBar* BrightnessScrollBar = nullptr;
    QScrollBar* ContrastScrollBar = nullptr;
    QScrollBar* GammaScrollBar = nullptr;
    QLabel* label1 = nullptr;
    QLabel* label2 = nullptr;
    QLabel* label3 = nullptr;
    QLabel* BrightnessLabel = nullptr;
    QLabel* ContrastLabel = nullptr;
    QLabel* GammaLabel = nullptr;
    QCheckBox* CheckBoxBrightnessR = nullptr;
    QCheckBox* CheckBoxBrightnessG = nullptr;
    QCheckBox* CheckBoxBrightnessB = nullptr;
    QCheckBox* CheckBoxContrastR = nullptr;
    QCheckBox* CheckBoxContrastG = nullptr;
    QCheckBox* CheckBoxContrastB = nullptr;
    QCheckBox* CheckBoxGammaR = nullptr;
    QCheckBox* CheckBoxGammaG = nullptr;
    QCheckBox* CheckBoxGammaB = nullptr;
    QLabel* label4 = nullptr;

    // Redraws the part of the image at SourceRect, adjusted or as it is.
    void RefreshPreview(bool applyfilter);
    // Shows the dialog modally in the centre of the screen; the result of exec().
    int ShowDialog();

    void Preview_MouseDown(QMouseEvent* e);
    void Preview_MouseMove(QMouseEvent* e);
    void Preview_MouseUp(QMouseEvent* e);
    // Paints in the preview's client coordinates.
    void Preview_OnPaint(QPainter& painter);
    void Scroll_Change();
    void CheckBoxBCG_CheckedChanged();
    void ButtonApply_Click();
    void ButtonCancel_Click();

protected:
    // No button is bound to Escape, so it does not close the dialog.
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The nine check boxes with their selector bits.
    std::array<std::pair<QCheckBox*, int32_t>, 9> SelectorBoxes() const;
    void CreateControls();
    void CreatePreviewBitmap();
    void PlaceImage();
    // The record's pixel layout when the bitmap cannot take it byte for byte.
    bool NeedsScratch() const;
    void ShowScratch();
    void MakeOpaque();
    QPoint ClientPosition(const QMouseEvent* e) const;

    // Output of the preview for channel counts that the bitmap cannot hold directly.
    std::vector<uint8_t> scratch_;
};

}  // namespace Orvanel
