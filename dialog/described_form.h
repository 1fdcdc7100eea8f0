// The settings dialog of any filter that describes itself: for each parameter of its
// description a slider with a number box (integer), a check box (boolean) or a group of
// switches (channel set), each labelled as the filter labels it and explained by its
// description; Reset, Apply and Cancel; and a live preview of part of the image, panned with
// the left mouse button, computed by the filter's own silent ExecuteFilter with the settings as
// they stand. A setting the filter refuses shows its reason and disables Apply.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include <bcgfilter/hostkit/plugin.h>

class QCheckBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace Orvanel {

// The image the dialog previews, in the filter's byte order; it must outlive the dialog.
struct PreviewSource {
    int32_t width = 0, height = 0, channels = 0;
    int64_t stride = 0;
    const uint8_t* data = nullptr;
    const uint8_t* mask = nullptr;  // (width + 7) / 8 bytes a row, or null
};

class DescribedForm : public QDialog {
    Q_OBJECT

public:
    // The plug-in must describe itself; values are its settings in the order of its
    // description.
    DescribedForm(const hostkit::Plugin& plugin, const PreviewSource& source,
                  std::vector<int32_t> values, QWidget* parent = nullptr);

    bool FilterCancelled = true;
    const std::vector<int32_t>& Values() const { return values_; }
    // The shown part of the image, in image pixels, and its adjusted pixels as shown.
    const QRect& SourceRect() const { return source_rect_; }
    const QImage& PreviewImage() const { return preview_; }
    // The controls of parameter `index` (null where the type has none), for keyboard and tests.
    QSlider* Slider(size_t index) const { return controls_[index].slider; }
    QSpinBox* NumberBox(size_t index) const { return controls_[index].box; }
    QCheckBox* CheckBox(size_t index, size_t switchIndex = 0) const;
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* ResetButton() const { return reset_; }
    QLabel* PreviewLabel() const { return preview_label_; }
    // Moves the shown part by (dx, dy) image pixels, kept inside the image.
    void PanBy(int dx, int dy);

private:
    struct Controls {
        QSlider* slider = nullptr;
        QSpinBox* box = nullptr;
        std::vector<QCheckBox*> checks;  // one, or one per switch
    };

    void AddControls(QFormLayout& layout, size_t index);
    void SetValue(size_t index, int32_t value);
    void ShowValue(size_t index);
    void Reset();
    void RefreshPreview();
    // The filter's settings tree for the rectangle `area` of the image into `out`.
    std::unique_ptr<FilterSpace::xml_node> RunTree(const QRect& area, std::vector<uint8_t>& out,
                                                   std::vector<uint8_t>& mask) const;
    int32_t Reach() const;

    const hostkit::Plugin& plugin_;
    const hostkit::FilterDescription& description_;
    PreviewSource source_;
    std::vector<int32_t> values_;
    std::vector<Controls> controls_;
    QRect source_rect_;
    QImage preview_;
    QLabel* preview_label_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* reset_ = nullptr;
    bool updating_ = false;  // controls are being set from the values
};

}  // namespace Orvanel
