// Construction and layout of the settings dialog.
#include "settings_form.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSysInfo>

#include "form_widgets.h"

namespace Orvanel {
namespace {

const QColor kSteelBlue(70, 130, 180);
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kBlue(0, 0, 255);

// Maps the layout, drawn for a 6 x 13 pixel character cell, onto the cell of the dialog font.
class LayoutScale {
public:
    // The factors are the font's cell over the drawn cell: a 9 x 20 cell gives 1.5 and about 1.54,
    // so the 554 x 178 dialog becomes 831 x 274.
    explicit LayoutScale(const QFont& font) {
        const QFontMetrics metrics(font);
        x_ = metrics.averageCharWidth() / 6.0;
        y_ = metrics.height() / 13.0;
    }
    int X(int x) const { return qRound(x * x_); }
    int Y(int y) const { return qRound(y * y_); }
    QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }

private:
    double x_ = 1.0, y_ = 1.0;
};

}  // namespace

// Builds the controls, loads the record into them, then lets Scroll_Change write the result back.
// The order counts: CreatePreviewBitmap needs the preview box and FilterSetting, and PlaceImage
// needs SWidth and SHeight.
SettingsForm::SettingsForm(int32_t width, int32_t height, filtersettings* fs, QWidget* parent)
    : QDialog(parent) {
    // Setting a bar or a box can emit the signal bound to Scroll_Change. Without this guard the
    // first changed bar would store a selector taken from the boxes, which start ticked, before
    // the record's own selector has been read, and would draw before the bitmap exists.
    init = 1;
    CreateControls();
    FilterSetting = fs;
    const std::pair<QScrollBar*, int32_t> values[] = {{BrightnessScrollBar, fs->brightness},
                                                      {ContrastScrollBar, fs->contrast},
                                                      {GammaScrollBar, fs->gamma}};
    // A value outside a bar's range is brought into it; Scroll_Change then writes it back.
    for (auto [bar, value] : values)
        bar->setValue(value);
    SWidth = width;
    SHeight = height;
    // Apply alone clears this, so closing the dialog by its title bar counts as cancelling.
    FilterCancelled = true;
    CreatePreviewBitmap();
    PlaceImage();
    MouseButtonDown = false;
    for (auto [box, bit] : SelectorBoxes())
        box->setChecked((fs->selector & bit) != 0);
    // The guard has to be lifted before the call, which would otherwise return at once. This first
    // pass also sets the percentage labels and fills the preview.
    init = 0;
    Scroll_Change();
}

SettingsForm::~SettingsForm() = default;

// One table serves both directions: the constructor turns bits into ticks, Scroll_Change turns
// ticks into bits. The pointers are copied at the call, so CreateControls must have run.
std::array<std::pair<QCheckBox*, int32_t>, 9> SettingsForm::SelectorBoxes() const {
    return {{{CheckBoxBrightnessR, BCG_SELECT_BRIGHTNESS_R},
             {CheckBoxBrightnessG, BCG_SELECT_BRIGHTNESS_G},
             {CheckBoxBrightnessB, BCG_SELECT_BRIGHTNESS_B},
             {CheckBoxContrastR, BCG_SELECT_CONTRAST_R},
             {CheckBoxContrastG, BCG_SELECT_CONTRAST_G},
             {CheckBoxContrastB, BCG_SELECT_CONTRAST_B},
             {CheckBoxGammaR, BCG_SELECT_GAMMA_R},
             {CheckBoxGammaG, BCG_SELECT_GAMMA_G},
             {CheckBoxGammaB, BCG_SELECT_GAMMA_B}}};
}

// Runs while FilterSetting is still null, so nothing here may touch the record.
void SettingsForm::CreateControls() {
    setObjectName("SettingsForm");
    setWindowTitle("Brightness/Contrast/Gamma Adjust");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kSteelBlue);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);

    const LayoutScale scale(font());
    auto place = [&](QWidget* widget, const char* name, int x, int y, int w, int h) {
        widget->setObjectName(name);
        widget->setGeometry(scale.Rect(x, y, w, h));
    };
    auto label = [&](const char* name, int x, int y, int w, int h, const char* text) {
        auto* l = new QLabel(text, this);
        place(l, name, x, y, w, h);
        // Fits the label to its text, so w and h are just a starting size; the position stays.
        l->adjustSize();
        return l;
    };
    auto button = [&](const char* name, int x, int y, const char* text,
                      void (SettingsForm::*click)()) {
        auto* b = new QPushButton(text, this);
        place(b, name, x, y, 75, 23);
        // Push buttons in a QDialog are auto-default, so Enter pressed on a scroll bar or check
        // box would otherwise click one of them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, click);
        return b;
    };
    auto scroll_bar = [&](const char* name, int y, int minimum, int maximum) {
        auto* bar = new ValueScrollBar(this);
        place(bar, name, 183, y, 250, 17);
        bar->setRange(minimum, maximum);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        // A QScrollBar takes no focus by default; with this, Tab or a click gives it the keyboard.
        bar->setFocusPolicy(Qt::StrongFocus);
        connect(bar, &QScrollBar::valueChanged, this, [this] { Scroll_Change(); });
        return bar;
    };
    auto check_box = [&](const char* name, int x, int y, const QColor& colour) {
        auto* box = new ColourCheckBox(colour, this);
        place(box, name, x, y, 17, 17);
        // Ticked before the signal is connected, so this calls no handler.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this] { CheckBoxBCG_CheckedChanged(); });
        return box;
    };

    Preview = new PreviewBox(*this, this);
    place(Preview, "Preview", 12, 12, 154, 154);
    ButtonApply = button("ButtonApply", 183, 143, "Apply", &SettingsForm::ButtonApply_Click);
    ButtonCancel = button("ButtonCancel", 264, 143, "Cancel", &SettingsForm::ButtonCancel_Click);
    BrightnessScrollBar =
        scroll_bar("BrightnessScrollBar", 26, BCG_BRIGHTNESS_MIN, BCG_BRIGHTNESS_MAX);
    ContrastScrollBar = scroll_bar("ContrastScrollBar", 67, BCG_CONTRAST_MIN, BCG_CONTRAST_MAX);
    GammaScrollBar = scroll_bar("GammaScrollBar", 107, BCG_GAMMA_MIN, BCG_GAMMA_MAX);
    label1 = label("label1", 180, 12, 56, 13, "Brightness");
    label2 = label("label2", 180, 52, 46, 13, "Contrast");
    label3 = label("label3", 180, 92, 43, 13, "Gamma");
    BrightnessLabel = label("BrightnessLabel", 436, 30, 21, 13, "0%");
    ContrastLabel = label("ContrastLabel", 436, 71, 21, 13, "0%");
    GammaLabel = label("GammaLabel", 436, 111, 21, 13, "0%");
    CheckBoxBrightnessR = check_box("CheckBoxBrightnessR", 475, 26, kRed);
    CheckBoxBrightnessG = check_box("CheckBoxBrightnessG", 496, 26, kLime);
    CheckBoxBrightnessB = check_box("CheckBoxBrightnessB", 517, 26, kBlue);
    CheckBoxContrastR = check_box("CheckBoxContrastR", 475, 67, kRed);
    CheckBoxContrastG = check_box("CheckBoxContrastG", 496, 67, kLime);
    CheckBoxContrastB = check_box("CheckBoxContrastB", 517, 67, kBlue);
    CheckBoxGammaR = check_box("CheckBoxGammaR", 475, 107, kRed);
    CheckBoxGammaG = check_box("CheckBoxGammaG", 496, 107, kLime);
    CheckBoxGammaB = check_box("CheckBoxGammaB", 517, 107, kBlue);
    label4 = label("label4", 472, 10, 60, 13, " R     G    B");

    // Tab order: the buttons, the scroll bars, then the check boxes row by row.
    QWidget* const tab_order[] = {ButtonApply,         ButtonCancel,        BrightnessScrollBar,
                                  ContrastScrollBar,   GammaScrollBar,      CheckBoxBrightnessR,
                                  CheckBoxBrightnessG, CheckBoxBrightnessB, CheckBoxContrastR,
                                  CheckBoxContrastG,   CheckBoxContrastB,   CheckBoxGammaR,
                                  CheckBoxGammaG,      CheckBoxGammaB};
    // setTabOrder links just two widgets, so neighbours are chained from front to back: 13 calls
    // for the 14 entries.
    for (size_t i = 1; i < std::size(tab_order); ++i)
        setTabOrder(tab_order[i - 1], tab_order[i]);
    setFixedSize(scale.X(554), scale.Y(178));
}

// Picks a bitmap format the filter can write into directly where there is one: one channel as
// palette indices, three as BGR888, four as RGB32. RGB32 is a 32-bit value whose bytes lie as
// blue, green, red and a spare one on little-endian machines only; elsewhere four channels take
// the scratch path, like 2 or 5.
void SettingsForm::CreatePreviewBitmap() {
    const QSize client = Preview->contentsRect().size();
    const int32_t channels = FilterSetting->inChannelCount;
    const bool four_in_place = channels == 4 && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    pFormat = channels == 1   ? QImage::Format_Indexed8
              : four_in_place ? QImage::Format_RGB32
                              : QImage::Format_BGR888;
    PreviewBitmap = QImage(client, pFormat);
    // The grey table makes a stored byte its own brightness: 128 is drawn as (128, 128, 128).
    if (pFormat == QImage::Format_Indexed8) {
        QList<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = qRgb(i, i, i);
        PreviewBitmap.setColorTable(greys);
        // The check boxes and their heading (from x = 472) fall outside the narrower dialog.
        setFixedWidth(LayoutScale(font()).X(475));
    }
    // A new QImage holds undefined pixels; 0 is black in the grey table and in both colour
    // formats.
    PreviewBitmap.fill(0);
    // Asked only now because NeedsScratch reads pFormat. Rows are packed without padding, the
    // stride RefreshPreview assumes: a 150 x 150 area with 5 channels takes 112500 bytes.
    if (NeedsScratch())
        scratch_.assign(static_cast<size_t>(client.width()) * client.height() * channels, 0);
}

void SettingsForm::PlaceImage() {
    const int32_t cw = Preview->contentsRect().width();
    const int32_t ch = Preview->contentsRect().height();
    // An image one pixel narrower than the preview is centred at 0 but still drawn at its own
    // width, so that no column outside the image is shown or panned to.
    const bool narrow = SWidth < cw, low = SHeight < ch;
    // Each axis is settled by itself. In a preview 150 wide, an image of 100 is drawn at 25 with
    // width 100, and one of 400 at 0 with width 150. Preview_MouseMove relies on a position of 0
    // for an axis that can be panned.
    DestinationRect = QRect(narrow ? (cw - SWidth) / 2 : 0, low ? (ch - SHeight) / 2 : 0,
                            narrow ? SWidth : cw, low ? SHeight : ch);
    // Same size as the destination, so pixels are shown one to one, starting at the image's top
    // left corner.
    SourceRect = QRect(0, 0, DestinationRect.width(), DestinationRect.height());
}

// Blocks until the dialog closes. With no screen known, the move is skipped and the window system
// places the dialog.
int SettingsForm::ShowDialog() {
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    return exec();
}

// QDialog::keyPressEvent would call reject() on Escape, so that key is held back; other keys still
// reach the base class.
void SettingsForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace Orvanel
