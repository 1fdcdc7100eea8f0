/*
 * Builds a settings dialog from a plug-in's own parameter description and runs the plug-in on part
 * of the source image for a live preview. Controls, Reset and dragging all change either the
 * stored values or the shown rectangle, then end in RefreshPreview, which has RunTree pack the
 * buffers and parameters into a tree and hands that to the plug-in. The stored values are the
 * authority: widgets are set from them, and a flag keeps those updates from coming back as edits.
 * The filter runs synchronously within each change, and its failure disables Apply until a later
 * run succeeds.
 */
#include "described_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/settings/utf8.h>

namespace Orvanel {
namespace {

namespace keys = FilterSpace::keys;
using hostkit::ParameterType;

constexpr int kPreviewWidth = 360;
constexpr int kPreviewHeight = 270;

// The preview picture: the left button drags the image.
class PannedLabel : public QLabel {
public:
    explicit PannedLabel(DescribedForm& form) : form_(form) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) last_ = e->position().toPoint();
    }
    // Each move pans by the step since the last event, as last minus now, so the picture follows
    // the pointer: dragging 10 pixels left moves the shown rectangle 10 to the right.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const QPoint now = e->position().toPoint();
        form_.PanBy(last_.x() - now.x(), last_.y() - now.y());
        last_ = now;
    }

private:
    DescribedForm& form_;
    QPoint last_;
};

// The adjusted bytes as a picture: blue, green, red (and alpha) bytes as the filter has them; a
// grey image's first byte as grey.
QImage Picture(const uint8_t* pixels, int width, int height, int channels, int64_t stride) {
    // The QImage constructor only wraps the caller's bytes, so copy() is needed for the picture to
    // outlive them. The stride is passed because rows may be packed without the 4-byte alignment
    // QImage assumes by default.
    if (channels == 3 || channels == 4) {
        const QImage::Format format = channels == 3 ? QImage::Format_BGR888 : QImage::Format_ARGB32;
        return QImage(pixels, width, height, static_cast<qsizetype>(stride), format).copy();
    }
    // Filled through scanLine, since QImage pads its own rows to 4 bytes and the source steps by
    // channels.
    QImage grey(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey.scanLine(y)[x] = pixels[y * stride + int64_t{x} * channels];
    return grey;
}

}  // namespace

// The plug-in must have a description, and values must hold one entry per described parameter in
// the same order, because controls, values and parameters share an index.
DescribedForm::DescribedForm(const hostkit::Plugin& plugin, const PreviewSource& source,
                             std::vector<int32_t> values, QWidget* parent)
    : QDialog(parent),
      plugin_(plugin),
      description_(*plugin.Description()),
      source_(source),
      values_(std::move(values)),
      controls_(description_.parameters.size()) {
    setWindowTitle(QString::fromStdString(plugin.Name()));
    auto* layout = new QVBoxLayout(this);
    preview_label_ = new PannedLabel(*this);
    preview_label_->setMinimumSize(std::min(kPreviewWidth, source.width),
                                   std::min(kPreviewHeight, source.height));
    preview_label_->setAlignment(Qt::AlignCenter);
    preview_label_->setCursor(Qt::OpenHandCursor);
    layout->addWidget(preview_label_);
    auto* form = new QFormLayout;
    for (size_t i = 0; i < controls_.size(); ++i)
        AddControls(*form, i);
    layout->addLayout(form);
    problem_ = new QLabel;
    problem_->setWordWrap(true);
    layout->addWidget(problem_);
    auto* buttons = new QDialogButtonBox;
    reset_ = buttons->addButton(tr("Reset"), QDialogButtonBox::ResetRole);
    apply_ = buttons->addButton(tr("Apply"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    connect(reset_, &QPushButton::clicked, this, [this] { Reset(); });
    connect(apply_, &QPushButton::clicked, this, [this] {
        // Set before accept() closes the dialog; the Cancel button only rejects and leaves the
        // flag as it was.
        FilterCancelled = false;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Centred in the image and no larger than it: a 1000 x 800 source gives x = 320, y = 265, and
    // one 200 wide gives x = 0 and width 200. The size stays fixed from here on; PanBy only moves
    // it.
    source_rect_ =
        QRect((source.width - std::min(kPreviewWidth, source.width)) / 2,
              (source.height - std::min(kPreviewHeight, source.height)) / 2,
              std::min(kPreviewWidth, source.width), std::min(kPreviewHeight, source.height));
    for (size_t i = 0; i < controls_.size(); ++i)
        ShowValue(i);
    // Comes last because it writes to the problem label, the Apply button and the preview label,
    // and reads the source rectangle.
    RefreshPreview();
}

// Null when the parameter has no such switch, which includes every integer parameter; index itself
// is not checked.
QCheckBox* DescribedForm::CheckBox(size_t index, size_t switchIndex) const {
    const auto& checks = controls_[index].checks;
    return switchIndex < checks.size() ? checks[switchIndex] : nullptr;
}

void DescribedForm::AddControls(QFormLayout& layout, size_t index) {
    const hostkit::ParameterDescription& p = description_.parameters[index];
    Controls& c = controls_[index];
    const QString label = QString::fromStdString(p.label);
    const QString tip = QString::fromStdString(p.description);
    if (p.type == ParameterType::integer) {
        auto* row = new QHBoxLayout;
        c.slider = new QSlider(Qt::Horizontal);
        c.box = new QSpinBox;
        // The ranges are set before the signals are connected: a minimum above 0 moves the
        // widget's value, which would otherwise arrive as an edit.
        c.slider->setRange(p.minimum, p.maximum);
        c.slider->setSingleStep(p.step);
        c.slider->setPageStep(p.step * 10);
        c.box->setRange(p.minimum, p.maximum);
        c.box->setSingleStep(p.step);
        c.slider->setToolTip(tip);
        c.box->setToolTip(tip);
        connect(c.slider, &QSlider::valueChanged, this,
                [this, index](int v) { SetValue(index, v); });
        connect(c.box, &QSpinBox::valueChanged, this, [this, index](int v) { SetValue(index, v); });
        row->addWidget(c.slider, 1);
        row->addWidget(c.box);
        layout.addRow(label, row);
    } else if (p.type == ParameterType::boolean) {
        auto* check = new QCheckBox(label);
        check->setToolTip(tip);
        connect(check, &QCheckBox::toggled, this, [this, index](bool on) { SetValue(index, on); });
        c.checks.push_back(check);
        layout.addRow(check);
    } else {
        auto* group = new QGroupBox(label);
        group->setToolTip(tip);
        auto* grid = new QHBoxLayout(group);
        for (const hostkit::ChannelSwitch& s : p.switches) {
            auto* check = new QCheckBox(QString::fromStdString(s.label));
            connect(check, &QCheckBox::toggled, this, [this, index, bit = s.bit](bool on) {
                // Combines with the value at the time of the click, so the other switches keep
                // their bits: from 5, turning bit 2 on gives 7, and turning bit 1 off gives 4.
                SetValue(index, on ? (values_[index] | bit) : (values_[index] & ~bit));
            });
            // Kept in the order of p.switches, which ShowValue relies on to pair box k with switch
            // k.
            c.checks.push_back(check);
            grid->addWidget(check);
        }
        layout.addRow(group);
    }
}

void DescribedForm::SetValue(size_t index, int32_t value) {
    // An unchanged value returns here, so it costs no filter run.
    if (updating_ || values_[index] == value) return;
    values_[index] = value;
    // Brings the parameter's other widget into line, such as the spin box after the slider was
    // moved.
    ShowValue(index);
    RefreshPreview();
}

void DescribedForm::ShowValue(size_t index) {
    const Controls& c = controls_[index];
    const hostkit::ParameterDescription& p = description_.parameters[index];
    // Setting a widget emits its change signal. While the flag is up SetValue ignores it, so a
    // value the widget clamps to its range is not written back.
    updating_ = true;
    if (c.slider) c.slider->setValue(values_[index]);
    if (c.box) c.box->setValue(values_[index]);
    for (size_t k = 0; k < c.checks.size(); ++k) {
        const int32_t bit = p.type == ParameterType::channelSet ? p.switches[k].bit : 1;
        c.checks[k]->setChecked((values_[index] & bit) != 0);
    }
    updating_ = false;
}

// Writes the values directly instead of through SetValue, so the filter runs once and not once per
// parameter.
void DescribedForm::Reset() {
    for (size_t i = 0; i < controls_.size(); ++i) {
        values_[i] = description_.parameters[i].defaultValue;
        ShowValue(i);
    }
    RefreshPreview();
}

void DescribedForm::PanBy(int dx, int dy) {
    const QRect moved = source_rect_.translated(dx, dy);
    // Keeps the whole rectangle inside the image: 360 shown of 1000 columns allows x from 0 to
    // 640. A drag against the border changes nothing and skips the filter run.
    const int x = std::clamp(moved.x(), 0, source_.width - source_rect_.width());
    const int y = std::clamp(moved.y(), 0, source_.height - source_rect_.height());
    if (x == source_rect_.x() && y == source_rect_.y()) return;
    source_rect_.moveTo(x, y);
    RefreshPreview();
}

// The value of the parameter whose key matches the description's reachKey, with negatives taken as
// 0; 0 when none matches.
int32_t DescribedForm::Reach() const {
    for (size_t i = 0; i < values_.size(); ++i)
        if (FilterSpace::XmlNamesMatch(FilterSpace::FromUtf8(description_.parameters[i].key),
                                       FilterSpace::FromUtf8(description_.reachKey)))
            return std::max(values_[i], 0);
    return 0;
}

// The tree refers to the pixels by address: the input in place with the source's stride, the
// output and mask in the caller's vectors. Those must outlive the tree's use and not be resized
// meanwhile.
std::unique_ptr<FilterSpace::xml_node> DescribedForm::RunTree(const QRect& area,
                                                              std::vector<uint8_t>& out,
                                                              std::vector<uint8_t>& mask) const {
    const int n = source_.channels;
    const int64_t rowBytes = int64_t{area.width()} * n;
    const uint8_t* first = source_.data + area.y() * source_.stride + int64_t{area.x()} * n;
    // The output starts as the input, so that what the filter leaves alone shows as it is.
    out.resize(static_cast<size_t>(rowBytes * area.height()));
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(out.data() + y * rowBytes, first + y * source_.stride,
                    static_cast<size_t>(rowBytes));
    auto tree = std::make_unique<FilterSpace::xml_node>();
    hostkit::AddPinDescription(*tree, keys::kInputImage0, area.width(), area.height(),
                               source_.stride, n, first);
    hostkit::AddPinDescription(*tree, keys::kOutputImage0, area.width(), area.height(), rowBytes, n,
                               out.data());
    if (source_.mask) {
        // Mask rows are whole bytes, lowest bit first. The area may start inside a byte, so bits
        // are repacked one by one: with area.x() = 13, column 0 comes from byte 1, bit 5 and goes
        // to byte 0, bit 0.
        const int64_t from = (int64_t{source_.width} + 7) / 8, to = (int64_t{area.width()} + 7) / 8;
        mask.assign(static_cast<size_t>(to * area.height()), 0);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const int at = area.x() + x;
                if (source_.mask[(area.y() + y) * from + at / 8] >> (at % 8) & 1)
                    mask[y * to + x / 8] |= static_cast<uint8_t>(1u << (x % 8));
            }
        hostkit::SetAddress(tree->XmlAddTag(keys::kMask), keys::kData, mask.data());
    }
    for (size_t i = 0; i < values_.size(); ++i)
        tree->XmlSetChildValueByName(FilterSpace::FromUtf8(description_.parameters[i].key),
                                     values_[i]);
    hostkit::SetNumber(*tree, keys::kVeloxEnabled, 1);
    return tree;
}

void DescribedForm::RefreshPreview() {
    // A neighbourhood filter reads around the shown part, a whole-image one the whole image.
    QRect area = description_.kind == hostkit::FilterKind::wholeImage
                     ? QRect(0, 0, source_.width, source_.height)
                     : source_rect_.adjusted(-Reach(), -Reach(), Reach(), Reach())
                           .intersected(QRect(0, 0, source_.width, source_.height));
    std::vector<uint8_t> out, mask;
    const auto tree = RunTree(area, out, mask);
    try {
        plugin_.ExecuteFilter(*tree);
    } catch (const hostkit::HostError& e) {
        // The last good picture stays up beside the reason, and the controls remain usable, so
        // another setting can clear the error.
        problem_->setText(QString::fromStdString(e.Reason()));
        apply_->setEnabled(false);
        return;
    }
    problem_->clear();
    apply_->setEnabled(true);
    const int n = source_.channels;
    const int64_t rowBytes = int64_t{area.width()} * n;
    // Skips the margin read around the shown part. With the rectangle at (320, 265), 360 wide, and
    // a reach of 5, the area starts at (315, 260) and is 370 wide; at 3 channels the offset is 5 *
    // 1110 + 15 = 5565 bytes.
    const uint8_t* shown = out.data() + (source_rect_.y() - area.y()) * rowBytes +
                           int64_t{source_rect_.x() - area.x()} * n;
    preview_ = Picture(shown, source_rect_.width(), source_rect_.height(), n, rowBytes);
    preview_label_->setPixmap(QPixmap::fromImage(preview_));
}

}  // namespace Orvanel
