// The settings dialog's preview, panning, parameter controls and buttons.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include <bcgfilter/core/filter_core.h>
#include <bcgfilter/sdk/clip.h>
#include "settings_form.h"

namespace Orvanel {
namespace {

QString Percent(int32_t value) {
    return QString::number(value) + "%";
}

// The label is resized with its text, or a longer one such as "-100%" would be cut off at the
// width of "0%".
void SetLabel(QLabel* label, int32_t percent) {
    label->setText(Percent(percent));
    label->adjustSize();
}

// Pans one axis: the image follows the pointer, from its first to its last pixel.
int32_t Pan(int32_t source, int32_t pointer, int32_t last, int32_t image, int32_t shown) {
    // The view moves against the pointer: from source 100, a drag from 60 to 40 gives 120. With an
    // image of 400 and 150 shown, the result stays within 0 to 250. PlaceImage keeps shown no
    // larger than image, so the upper limit is never negative.
    int32_t moved = source - pointer + last;
    if (moved < 0) moved = 0;
    if (moved > image - shown) moved = image - shown;
    return moved;
}

}  // namespace

// True for 2 channels or more than 4, and for 4 on a big-endian machine.
bool SettingsForm::NeedsScratch() const {
    return pFormat == QImage::Format_BGR888 && FilterSetting->inChannelCount != 3;
}

void SettingsForm::RefreshPreview(bool applyfilter) {
    filtersettings* f = FilterSetting;
    const bool scratch = NeedsScratch();
    // Fetched anew for each refresh, since bits() may move the pixels to a new buffer when the
    // image is shared.
    f->outData = scratch ? scratch_.data() : PreviewBitmap.bits();
    // QImage pads its rows to 4 bytes, the scratch buffer does not: 150 BGR888 pixels take 450
    // bytes in a row of 452.
    f->outStride = scratch ? PreviewBitmap.width() * f->inChannelCount
                           : static_cast<int32_t>(PreviewBitmap.bytesPerLine());
    const QRect& s = SourceRect;
    if (applyfilter)
        FilterSpace::AdjustCheckedTile(f, s.x(), s.y(), s.width(), s.height(), nullptr);
    else
        FilterSpace::ClipRecord(f, s.x(), s.y(), s.width(), s.height());
    // Both steps work on what the filter has just written, so they must follow it and precede the
    // repaint.
    if (scratch) ShowScratch();
    if (pFormat == QImage::Format_RGB32) MakeOpaque();
    repaint();
}

// Positions 0, 1 and 2 of each pixel become blue, green and red; a missing position is 0.
void SettingsForm::ShowScratch() {
    const int32_t n = FilterSetting->inChannelCount;
    // With no channels there is nothing to copy, and the bitmap keeps its black fill.
    if (n < 1) return;
    const int32_t w = PreviewBitmap.width();
    for (int32_t y = 0; y < PreviewBitmap.height(); ++y) {
        const uint8_t* in = scratch_.data() + static_cast<size_t>(y) * w * n;
        uint8_t* out = PreviewBitmap.scanLine(y);
        for (int32_t x = 0; x < w; ++x, in += n, out += 3) {
            for (int32_t position = 0; position < 3; ++position)
                out[position] = position < n ? in[position] : 0;
        }
    }
}

// The fourth byte of a pixel is not a colour; drawn as it is, it would act as transparency.
void SettingsForm::MakeOpaque() {
    for (int32_t y = 0; y < PreviewBitmap.height(); ++y) {
        // RGB32 is chosen on little-endian machines only, where byte 3 is the top byte of the
        // pixel.
        uint8_t* row = PreviewBitmap.scanLine(y);
        for (int32_t x = 0; x < PreviewBitmap.width(); ++x)
            row[4 * x + 3] = 0xFF;
    }
}

QPoint SettingsForm::ClientPosition(const QMouseEvent* e) const {
    return e->position().toPoint() - Preview->contentsRect().topLeft();
}

// From here until the left button is released, the preview shows the image unadjusted.
void SettingsForm::Preview_MouseDown(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    MouseButtonDown = true;
    const QPoint p = ClientPosition(e);
    LastX = p.x();
    LastY = p.y();
    RefreshPreview(false);
}

void SettingsForm::Preview_MouseMove(QMouseEvent* e) {
    if (!MouseButtonDown) return;
    const QPoint p = ClientPosition(e);
    // A position above 0 means the image is narrower than the preview and wholly visible, so that
    // axis stays put.
    if (DestinationRect.x() == 0)
        SourceRect.moveLeft(Pan(SourceRect.x(), p.x(), LastX, SWidth, DestinationRect.width()));
    if (DestinationRect.y() == 0)
        SourceRect.moveTop(Pan(SourceRect.y(), p.y(), LastY, SHeight, DestinationRect.height()));
    RefreshPreview(false);
    // Stored after panning, so each move counts from the previous one. After a drag past the
    // image's edge, the view follows as soon as the pointer turns back.
    LastX = p.x();
    LastY = p.y();
}

// Releasing another button during a drag leaves the flag set, and the drag goes on without a
// refresh.
void SettingsForm::Preview_MouseUp(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) MouseButtonDown = false;
    if (!MouseButtonDown) RefreshPreview(true);
}

// The filter's tile starts at the bitmap's top left corner wherever SourceRect lies, so drawing
// starts at 0, 0 too.
void SettingsForm::Preview_OnPaint(QPainter& painter) {
    const QRect shown(0, 0, DestinationRect.width(), DestinationRect.height());
    painter.drawImage(DestinationRect, PreviewBitmap, shown);
}

void SettingsForm::Scroll_Change() {
    if (init != 0) return;
    // Rebuilt from the ticks alone; bits that belong to no box are not carried over.
    int32_t selector = 0;
    for (auto [box, bit] : SelectorBoxes())
        if (box->isChecked()) selector |= bit;
    filtersettings* f = FilterSetting;
    f->brightness = BrightnessScrollBar->value();
    f->contrast = ContrastScrollBar->value();
    f->gamma = GammaScrollBar->value();
    f->selector = selector;
    // Multiplied before dividing, or values below the maximum would all give 0. The division drops
    // the fraction towards zero.
    SetLabel(BrightnessLabel, f->brightness * 100 / BCG_BRIGHTNESS_MAX);
    SetLabel(ContrastLabel, f->contrast * 100 / BCG_CONTRAST_MAX);
    SetLabel(GammaLabel, f->gamma);
    RefreshPreview(true);
}

void SettingsForm::CheckBoxBCG_CheckedChanged() {
    Scroll_Change();
}

void SettingsForm::ButtonApply_Click() {
    FilterCancelled = false;
    accept();
}

// The record keeps the last values chosen; FilterCancelled, still true, tells the caller to
// discard them.
void SettingsForm::ButtonCancel_Click() {
    reject();
}

}  // namespace Orvanel
