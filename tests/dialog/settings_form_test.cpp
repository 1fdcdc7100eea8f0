/*
 * Opens the adjustment dialog over synthetic images and compares its controls, the settings record
 * it edits and its preview bitmap with worked-out values. The form holds a pointer to the caller's
 * record and writes changes of its controls straight back, so record and pixels have to outlive
 * it. ExpectPreview predicts preview bytes from the formula that made the image, while
 * ExpectPreviewOfRecord runs the core again into a separate buffer. Key and drag tests show the
 * form and wait for its window first; the modal test acts through a timer inside ShowDialog.
 */
#include "settings_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <bcgfilter/core/filter_core.h>
#include "modal_probe.h"

namespace Orvanel {
namespace {

// One application for the whole program, with a dialog font whose cell is the 6 x 13 pixels
// the layout is drawn for, so that the layout's own numbers are the expected ones.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps using argc and argv for as long as it lives, so these are static;
        // locals would dangle once SetUp returns.
        static int argc = 1;
        static char name[] = "settings_form_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QFont font = QApplication::font();
        // Keeps the first pixel size whose average character is 6 wide and whose line is 13 high.
        // Without such a size the set-up fails here, since the fixed positions in the layout test
        // hold for that cell alone.
        for (int pixels = 8; pixels <= 20; ++pixels) {
            font.setPixelSize(pixels);
            const QFontMetrics metrics(font);
            if (metrics.averageCharWidth() == 6 && metrics.height() == 13) {
                QApplication::setFont(font);
                return;
            }
        }
        FAIL() << "no pixel size of " << font.family().toStdString() << " has a 6 x 13 cell";
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// An input image whose every byte tells its column, row and position, with its record.
struct Image {
    int32_t width, height, channels;
    std::vector<uint8_t> data;
    // Its inData points into the data vector above, so a copied Image would carry a record that
    // still reads the first one's pixels. Pass an Image by reference and declare it before the
    // form, so that it is destroyed after it.
    filtersettings record{};

    Image(int32_t w, int32_t h, int32_t n, int32_t selector = 511)
        : width(w), height(h), channels(n), data(static_cast<size_t>(w) * h * n) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < n; ++c)
                    data[(y * w + x) * n + c] = Byte(x, y, c);
        record.width = w;
        record.height = h;
        // Rows are packed without padding: 300 pixels of three channels take 900 bytes. The output
        // pointer stays null here, as the form sets it to its bitmap.
        record.inStride = w * n;
        record.inChannelCount = record.outChannelCount = n;
        record.inPixelSize = record.outPixelSize = 8 * n;
        record.inData = data.data();
        record.selector = selector;
    }
    // A column adds 3, a row 7 and a position 60, so a preview off by one in any of them shows
    // wrong bytes. Sums wrap at 256: Byte(5, 2, 0) is 15 + 14 = 29, and Byte(100, 0, 0) is 300 -
    // 256 = 44.
    static uint8_t Byte(int32_t x, int32_t y, int32_t c) {
        return static_cast<uint8_t>(x * 3 + y * 7 + c * 60);
    }
};

// Gives the form the record in the constructor and again through FilterSetting, then draws the
// preview with the adjustment applied (true; false draws the raw pixels). The image comes by
// non-const reference because the form edits its record in place.
std::unique_ptr<SettingsForm> OpenForm(Image& img) {
    auto form = std::make_unique<SettingsForm>(img.width, img.height, &img.record);
    form->FilterSetting = &img.record;
    form->RefreshPreview(true);
    return form;
}

// Brightness alone on every position: the adjusted byte is v + b, limited to 255.
uint8_t Brightened(uint8_t v, int32_t b) {
    // The sum is made in int, so 250 + 20 is 270 and then 255. Only the upper end is limited, so b
    // must not take v below 0: 10 with -20 would come out as 246.
    return static_cast<uint8_t>(std::min(v + b, 255));
}

// The preview shows image position `c` of (SourceRect + (x, y)) brightened by b at bitmap byte
// `at`, for every pixel of DestinationRect; a missing position shows as 0.
void ExpectPreview(const SettingsForm& form, int32_t b, int32_t bytes_per_pixel) {
    // The bitmap is read from its own top left corner; DestinationRect gives only the size here.
    // Contrast and gamma must have no effect in the record, or the prediction does not hold. The
    // fourth byte of a four-byte pixel is not compared.
    const int32_t channels = form.FilterSetting->inChannelCount;
    for (int32_t y = 0; y < form.DestinationRect.height(); ++y)
        for (int32_t x = 0; x < form.DestinationRect.width(); ++x)
            for (int32_t c = 0; c < std::min(bytes_per_pixel, 3); ++c) {
                const uint8_t source =
                    Image::Byte(form.SourceRect.x() + x, form.SourceRect.y() + y, c);
                const uint8_t want = c < channels ? Brightened(source, b) : 0;
                ASSERT_EQ(form.PreviewBitmap.constScanLine(y)[x * bytes_per_pixel + c], want)
                    << "pixel " << x << ", " << y << " position " << c;
            }
}

TEST(SettingsForm, LaysOutEveryControl) {
    Image img(300, 200, 3);
    auto form = OpenForm(img);
    EXPECT_EQ(form->objectName(), "SettingsForm");
    EXPECT_EQ(form->windowTitle(), "Brightness/Contrast/Gamma Adjust");
    EXPECT_EQ(form->size(), QSize(554, 178));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the user cannot resize it";
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(70, 130, 180));

    struct Control {
        const char* name;
        QRect geometry;
    };
    const Control controls[] = {
        {"Preview", {12, 12, 154, 154}},
        {"ButtonApply", {183, 143, 75, 23}},
        {"ButtonCancel", {264, 143, 75, 23}},
        {"BrightnessScrollBar", {183, 26, 250, 17}},
        {"ContrastScrollBar", {183, 67, 250, 17}},
        {"GammaScrollBar", {183, 107, 250, 17}},
        {"CheckBoxBrightnessR", {475, 26, 17, 17}},
        {"CheckBoxBrightnessG", {496, 26, 17, 17}},
        {"CheckBoxBrightnessB", {517, 26, 17, 17}},
        {"CheckBoxContrastR", {475, 67, 17, 17}},
        {"CheckBoxContrastG", {496, 67, 17, 17}},
        {"CheckBoxContrastB", {517, 67, 17, 17}},
        {"CheckBoxGammaR", {475, 107, 17, 17}},
        {"CheckBoxGammaG", {496, 107, 17, 17}},
        {"CheckBoxGammaB", {517, 107, 17, 17}},
    };
    for (const Control& c : controls) {
        auto* widget = form->findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
    }
    struct Label {
        const char* name;
        QPoint position;
        const char* text;
    };
    const Label labels[] = {
        {"label1", {180, 12}, "Brightness"},    {"label2", {180, 52}, "Contrast"},
        {"label3", {180, 92}, "Gamma"},         {"BrightnessLabel", {436, 30}, "0%"},
        {"ContrastLabel", {436, 71}, "0%"},     {"GammaLabel", {436, 111}, "0%"},
        {"label4", {472, 10}, " R     G    B"},
    };
    for (const Label& l : labels) {
        auto* label = form->findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->pos(), l.position) << l.name;
        EXPECT_EQ(label->text(), l.text) << l.name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white)) << l.name;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(l.text)) << l.name;
    }

    auto* preview = form->Preview;
    EXPECT_EQ(preview->frameStyle(), QFrame::Panel | QFrame::Sunken);
    EXPECT_EQ(preview->lineWidth(), 2);
    // The sunken frame takes 2 pixels on each side, so 154 - 2 * 2 leaves the 150 x 150 that the
    // bitmap has to fill.
    EXPECT_EQ(preview->contentsRect().size(), QSize(150, 150));
    EXPECT_EQ(preview->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(form->PreviewBitmap.size(), QSize(150, 150));
    EXPECT_EQ(form->pFormat, QImage::Format_BGR888);

    EXPECT_EQ(form->ButtonApply->text(), "Apply");
    EXPECT_EQ(form->ButtonCancel->text(), "Cancel");
    for (QPushButton* button : {form->ButtonApply, form->ButtonCancel})
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << "no default button";
    struct Range {
        QScrollBar* bar;
        int maximum;
    };
    // The ranges are symmetric around 0, and a page step of 1 makes the page keys move as little
    // as the arrow keys, which the key test's steps depend on.
    for (auto [bar, maximum] :
         {Range{form->BrightnessScrollBar, 255}, Range{form->ContrastScrollBar, 127},
          Range{form->GammaScrollBar, 100}}) {
        EXPECT_EQ(bar->minimum(), -maximum) << bar->objectName().toStdString();
        EXPECT_EQ(bar->maximum(), maximum);
        EXPECT_EQ(bar->singleStep(), 1);
        EXPECT_EQ(bar->pageStep(), 1);
        EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    }

    // Tab order: Apply, Cancel, the three scroll bars, the nine check boxes, and round again.
    const QWidget* const order[] = {
        form->ButtonApply,         form->ButtonCancel,        form->BrightnessScrollBar,
        form->ContrastScrollBar,   form->GammaScrollBar,      form->CheckBoxBrightnessR,
        form->CheckBoxBrightnessG, form->CheckBoxBrightnessB, form->CheckBoxContrastR,
        form->CheckBoxContrastG,   form->CheckBoxContrastB,   form->CheckBoxGammaR,
        form->CheckBoxGammaG,      form->CheckBoxGammaB,      form->ButtonApply};
    const QWidget* at = order[0];
    for (size_t i = 1; i < std::size(order); ++i) {
        // Qt's focus chain is a ring that also holds widgets Tab does not stop at, so those and
        // the form itself are skipped. ButtonApply is listed again at the end, so the last round
        // shows that the ring closes.
        do {
            at = at->nextInFocusChain();
        } while (!(at->focusPolicy() & Qt::TabFocus) || at == form.get());
        EXPECT_EQ(at, order[i]) << "tab stop " << i << " is " << at->objectName().toStdString();
    }

    // Flat coloured squares with the check box centred.
    const QImage red = form->CheckBoxBrightnessR->grab().toImage();
    EXPECT_EQ(red.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(form->CheckBoxBrightnessG->grab().toImage().pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(form->CheckBoxBrightnessB->grab().toImage().pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(red.pixelColor(red.width() / 2, 3), QColor(Qt::white));
}

TEST(SettingsForm, ScalesTheLayoutWithTheDialogFont) {
    const QFont cell = QApplication::font();
    QFont large = cell;
    large.setPixelSize(cell.pixelSize() + 6);
    QApplication::setFont(large);
    Image img(300, 200, 3);
    auto form = OpenForm(img);
    // The larger font is needed only while the form is built. It is taken back before the first
    // check because a failed ASSERT leaves the test at once, and later tests would then run with
    // the wrong cell.
    QApplication::setFont(cell);

    const QFontMetrics metrics(form->font());
    ASSERT_NE(metrics.height(), 13);
    // Horizontal numbers scale with the character width, vertical ones with the line height. With
    // a cell of 9 x 20, sx(154) is 231 and sy(178) is 273.85, rounded to 274.
    const auto sx = [&](int v) { return qRound(v * metrics.averageCharWidth() / 6.0); };
    const auto sy = [&](int v) { return qRound(v * metrics.height() / 13.0); };
    EXPECT_EQ(form->size(), QSize(sx(554), sy(178)));
    EXPECT_EQ(form->Preview->geometry(), QRect(sx(12), sy(12), sx(154), sy(154)));
    // The frame's line does not grow with the font, so its 4 pixels come off after scaling: 231 -
    // 4 = 227 for a character width of 9.
    EXPECT_EQ(form->Preview->contentsRect().size(), QSize(sx(154) - 4, sy(154) - 4));
    EXPECT_EQ(form->PreviewBitmap.size(), form->Preview->contentsRect().size());
    EXPECT_EQ(form->CheckBoxGammaB->geometry(), QRect(sx(517), sy(107), sx(17), sy(17)));
    EXPECT_EQ(form->GammaLabel->pos(), QPoint(sx(436), sy(111)));
}

TEST(SettingsForm, ChecksTheBoxesOfTheSelectorAndWritesChangesBack) {
    struct Case {
        int32_t selector;
        int32_t written;
        std::vector<const char*> checked;
    };
    // The selector holds one bit per box. Red's are 256 (brightness), 32 (contrast) and 4 (gamma),
    // together 292, so that case ticks the R column alone. 0x7FF is 2047, and its low nine bits
    // are 511.
    const Case cases[] = {
        {511, 511, {"R", "G", "B"}},
        {292, 292, {"R"}},
        {0x7FF, 511, {"R", "G", "B"}},  // bits above the nine are dropped at once
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        Image img(40, 30, 3, c.selector);
        auto form = OpenForm(img);
        EXPECT_EQ(img.record.selector, c.written);
        for (const char* row : {"Brightness", "Contrast", "Gamma"})
            for (const char* column : {"R", "G", "B"}) {
                const QString name = QString("CheckBox") + row + column;
                // Compared as QString, because two const char* would be compared by address and
                // not by text.
                const bool want = std::find_if(c.checked.begin(), c.checked.end(), [&](auto s) {
                                      return QString(s) == column;
                                  }) != c.checked.end();
                EXPECT_EQ(form->findChild<QCheckBox*>(name)->isChecked(), want)
                    << name.toStdString();
            }
    }

    Image img(40, 30, 3);
    img.record.brightness = 20;
    auto form = OpenForm(img);
    form->CheckBoxContrastB->setChecked(false);
    form->CheckBoxGammaB->setChecked(false);
    form->CheckBoxGammaR->setChecked(false);
    EXPECT_EQ(img.record.selector, 511 - 8 - 1 - 4);
    form->CheckBoxGammaR->setChecked(true);
    EXPECT_EQ(img.record.selector, 511 - 8 - 1);
    // Brightness alone on position 0 (blue) once its contrast and gamma are off, and the
    // preview is redrawn at once.
    form->CheckBoxBrightnessB->setChecked(false);
    EXPECT_EQ(img.record.selector, 511 - 64 - 8 - 1);
    // The 40 x 30 image fits in the preview, so bitmap pixel (5, 2) is image pixel (5, 2), with
    // its blue byte at 3 * 5 = 15 in the scan line: 29 as stored, 49 once brightness is on again.
    EXPECT_EQ(form->PreviewBitmap.constScanLine(2)[3 * 5], Image::Byte(5, 2, 0));
    form->CheckBoxBrightnessB->setChecked(true);
    EXPECT_EQ(form->PreviewBitmap.constScanLine(2)[3 * 5], Brightened(Image::Byte(5, 2, 0), 20));
}

TEST(SettingsForm, ShowsTheParametersAsPercentages) {
    struct Case {
        const char* bar;
        int value;
        const char* label;
        const char* text;
    };
    // The percentage is value * 100 / maximum, cut towards zero: 128 gives 12800 / 255 = 50.2,
    // shown as 50%, and -1 of 127 gives -0.8, shown as 0% without a minus sign.
    const Case cases[] = {
        {"BrightnessScrollBar", 128, "BrightnessLabel", "50%"},
        {"BrightnessScrollBar", -128, "BrightnessLabel", "-50%"},
        {"BrightnessScrollBar", 1, "BrightnessLabel", "0%"},
        {"BrightnessScrollBar", 255, "BrightnessLabel", "100%"},
        {"BrightnessScrollBar", -255, "BrightnessLabel", "-100%"},
        {"ContrastScrollBar", 64, "ContrastLabel", "50%"},
        {"ContrastScrollBar", -1, "ContrastLabel", "0%"},
        {"ContrastScrollBar", 127, "ContrastLabel", "100%"},
        {"GammaScrollBar", -37, "GammaLabel", "-37%"},
    };
    Image img(40, 30, 3);
    auto form = OpenForm(img);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bar << " " << c.value);
        form->findChild<QScrollBar*>(c.bar)->setValue(c.value);
        auto* label = form->findChild<QLabel*>(c.label);
        EXPECT_EQ(label->text(), c.text);
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(c.text));
    }
    // Each field holds the last value its bar was given above, so these numbers depend on the
    // order of the cases.
    EXPECT_EQ(img.record.brightness, -255);
    EXPECT_EQ(img.record.contrast, 127);
    EXPECT_EQ(img.record.gamma, -37);

    // Shown from the start, and out-of-range values brought into range.
    Image start(40, 30, 3);
    start.record.brightness = 128;
    start.record.contrast = -200;
    start.record.gamma = 101;
    auto opened = OpenForm(start);
    EXPECT_EQ(opened->BrightnessLabel->text(), "50%");
    EXPECT_EQ(opened->ContrastLabel->text(), "-100%");
    EXPECT_EQ(opened->GammaLabel->text(), "100%");
    // The record itself is corrected, not just the display: -200 becomes -127 and 101 becomes 100,
    // the ends of their bars.
    EXPECT_EQ(start.record.contrast, -127);
    EXPECT_EQ(start.record.gamma, 100);
    EXPECT_EQ(opened->ContrastScrollBar->value(), -127);
}

TEST(SettingsForm, PlacesTheImageInThePreview) {
    struct Case {
        int32_t width, height;
        QRect destination, source;
    };
    // A side shorter than 150 is centred with whole-number halves: 100 starts at (150 - 100) / 2 =
    // 25, and 149 at 1 / 2 = 0. A longer side is cut to 150 and starts at 0. Source and
    // destination have equal sizes, as pixels are shown one to one.
    const Case cases[] = {
        {100, 80, {25, 35, 100, 80}, {0, 0, 100, 80}},
        {1000, 80, {0, 35, 150, 80}, {0, 0, 150, 80}},
        {2000, 1500, {0, 0, 150, 150}, {0, 0, 150, 150}},
        {150, 150, {0, 0, 150, 150}, {0, 0, 150, 150}},
        {149, 10, {0, 70, 149, 10}, {0, 0, 149, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        Image img(c.width, c.height, 3);
        img.record.brightness = 30;
        auto form = OpenForm(img);
        EXPECT_EQ(form->DestinationRect, c.destination);
        EXPECT_EQ(form->SourceRect, c.source);
        EXPECT_EQ(form->SWidth, c.width);
        EXPECT_EQ(form->SHeight, c.height);
        // The core draws straight into the bitmap's memory. bits() would detach a shared QImage
        // and return another address, so this also shows that the pixels are not shared.
        EXPECT_EQ(img.record.outData, form->PreviewBitmap.bits());
        EXPECT_EQ(img.record.outStride, form->PreviewBitmap.bytesPerLine());
        img.record.selector = 448;  // brightness alone, for the expected values
        // The selector was changed without touching a check box, so the redraw has to be asked
        // for; it works from the record.
        form->RefreshPreview(true);
        ExpectPreview(*form, 30, 3);
    }
}

// The preview shows what the core makes of the record as it stands.
void ExpectPreviewOfRecord(const SettingsForm& form) {
    // A copy, so that giving it another output buffer and stride leaves the form's record pointing
    // at the bitmap.
    filtersettings record = *form.FilterSetting;
    const QImage& shown = form.PreviewBitmap;
    std::vector<uint8_t> want(shown.sizeInBytes());
    record.outData = want.data();
    record.outStride = static_cast<int32_t>(shown.bytesPerLine());
    const QRect& s = form.SourceRect;
    ASSERT_TRUE(
        FilterSpace::AdjustCheckedTile(&record, s.x(), s.y(), s.width(), s.height(), nullptr));
    // Three bytes per pixel fit a BGR888 preview only. The ends of the lines are left out, because
    // QImage pads rows to four bytes: 150 pixels fill 450 bytes of 452.
    for (int32_t y = 0; y < form.DestinationRect.height(); ++y)
        ASSERT_TRUE(
            std::equal(want.begin() + y * record.outStride,
                       want.begin() + y * record.outStride + form.DestinationRect.width() * 3,
                       shown.constScanLine(y)))
            << "row " << y;
}

TEST(SettingsForm, MovesTheScrollBarsWithTheKeysTheWayTheThumbIsDrawn) {
    // Forward is the key towards the maximum's end of the bar: Right, or Left when mirrored.
    enum Key { kForward, kBack, kUp, kDown, kPageUp, kPageDown, kHome, kEnd };
    enum Anchor { kStart, kMinimum, kMaximum };
    struct Step {
        Key key;
        Anchor anchor;
        int32_t offset;
    };
    // The steps run in order on one bar, each from where the last one ended: 20 goes to 21, 22,
    // 23, 22, 23, 22, 23, 22. Home then reaches the minimum, where keys for less change nothing,
    // and End the maximum, where keys for more change nothing.
    const Step steps[] = {
        {kForward, kStart, 1},   {kForward, kStart, 2},  {kForward, kStart, 3},
        {kBack, kStart, 2},      {kUp, kStart, 3},       {kDown, kStart, 2},
        {kPageUp, kStart, 3},    {kPageDown, kStart, 2}, {kHome, kMinimum, 0},
        {kBack, kMinimum, 0},    {kDown, kMinimum, 0},   {kPageDown, kMinimum, 0},
        {kForward, kMinimum, 1}, {kEnd, kMaximum, 0},    {kForward, kMaximum, 0},
        {kUp, kMaximum, 0},      {kPageUp, kMaximum, 0}, {kBack, kMaximum, -1},
    };
    const int32_t start = 20;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool mirrored = direction == Qt::RightToLeft;
        // Indexed by Key, so the order has to be the enum's. Only Left and Right change places in
        // a mirrored layout; the other keys keep their sense.
        const Qt::Key keys[] = {mirrored ? Qt::Key_Left : Qt::Key_Right,
                                mirrored ? Qt::Key_Right : Qt::Key_Left,
                                Qt::Key_Up,
                                Qt::Key_Down,
                                Qt::Key_PageUp,
                                Qt::Key_PageDown,
                                Qt::Key_Home,
                                Qt::Key_End};
        Image img(300, 200, 3);
        img.record.brightness = img.record.contrast = img.record.gamma = start;
        auto form = OpenForm(img);
        form->setLayoutDirection(direction);
        form->show();
        form->activateWindow();
        // Keyboard focus belongs to the active window: without this wait, setFocus could be merely
        // remembered and focusWidget() would not name the bar.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        struct Bar {
            QScrollBar* bar;
            QLabel* label;
            int32_t filtersettings::*field;
        };
        for (auto [bar, label, field] :
             {Bar{form->BrightnessScrollBar, form->BrightnessLabel, &filtersettings::brightness},
              Bar{form->ContrastScrollBar, form->ContrastLabel, &filtersettings::contrast},
              Bar{form->GammaScrollBar, form->GammaLabel, &filtersettings::gamma}}) {
            SCOPED_TRACE(::testing::Message() << bar->objectName().toStdString()
                                              << (mirrored ? " right to left" : " left to right"));
            ASSERT_EQ(bar->isRightToLeft(), mirrored);
            bar->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), bar);
            // In the order of the Anchor enum, which picks the entry. The start value holds
            // because no bar is moved before its own turn.
            const int32_t anchors[] = {start, bar->minimum(), bar->maximum()};
            for (size_t i = 0; i < std::size(steps); ++i) {
                SCOPED_TRACE(::testing::Message() << "step " << i);
                QTest::keyClick(bar, keys[steps[i].key]);
                const int32_t want = anchors[steps[i].anchor] + steps[i].offset;
                EXPECT_EQ(bar->value(), want);
                EXPECT_EQ(img.record.*field, want);
                EXPECT_EQ(label->text().toStdString(),
                          std::to_string(want * 100 / bar->maximum()) + "%");
                ExpectPreviewOfRecord(*form);
            }
            EXPECT_EQ(QApplication::focusWidget(), bar) << "the keys move no focus";
        }
    }

    // The wheel turned away from the user still scrolls the bar towards its start.
    Image img(40, 30, 3);
    img.record.gamma = start;
    auto form = OpenForm(img);
    const QPointF at(form->GammaScrollBar->rect().center());
    QWheelEvent wheel(at, form->GammaScrollBar->mapToGlobal(at), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form->GammaScrollBar, &wheel);
    EXPECT_EQ(img.record.gamma, start - 1);
}

// Drags with real mouse events on the preview of a shown dialog.
struct Drag {
    SettingsForm& form;
    // Kept from call to call, so MoveBy counts from the last event, not from the press. Nothing
    // holds it inside the preview, and long moves take it far outside.
    QPoint at{75, 75};
    void Press(Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(form.Preview, button, Qt::NoModifier, at);
    }
    void MoveBy(int dx, int dy) {
        at += QPoint(dx, dy);
        QTest::mouseMove(form.Preview, at);
    }
    void Release(Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(form.Preview, button, Qt::NoModifier, at);
    }
};

TEST(SettingsForm, PansThePreviewWithTheLeftButton) {
    Image img(1000, 80, 3);
    img.record.brightness = 40;
    img.record.selector = 448;
    auto form = OpenForm(img);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->SourceRect.moveLeft(100);
    Drag drag{*form};
    drag.Press();
    EXPECT_TRUE(form->MouseButtonDown);
    ExpectPreview(*form, 0, 3);  // unadjusted while dragging
    drag.MoveBy(10, 5);
    EXPECT_EQ(form->SourceRect.x(), 90) << "the image follows the pointer";
    EXPECT_EQ(form->SourceRect.y(), 0) << "an image lower than the preview does not pan down";
    ExpectPreview(*form, 0, 3);
    // From 90, fifteen steps of 60 would reach 990, but the view has to stop at 1000 - 150 = 850.
    for (int i = 0; i < 15; ++i)
        drag.MoveBy(-60, 0);
    EXPECT_EQ(form->SourceRect.x(), 850) << "stops with the last column at the right";
    for (int i = 0; i < 5; ++i)
        drag.MoveBy(200, 0);
    EXPECT_EQ(form->SourceRect.x(), 0);
    // Pointer travel past an end is not saved up. The pointer is now 85 to the right of where it
    // was pressed, so a view worked out from the press would stand at 100 - 85 = 15; counted from
    // the last position it goes from 0 to 25.
    drag.MoveBy(-25, 0);
    EXPECT_EQ(form->SourceRect.x(), 25);
    drag.Release();
    EXPECT_FALSE(form->MouseButtonDown);
    ExpectPreview(*form, 40, 3);  // adjusted again
    drag.MoveBy(-30, 0);
    EXPECT_EQ(form->SourceRect.x(), 25) << "no drag without the button";

    // The right button does nothing; its release redraws the adjusted preview.
    drag.Press(Qt::RightButton);
    EXPECT_FALSE(form->MouseButtonDown);
    drag.MoveBy(-30, 0);
    EXPECT_EQ(form->SourceRect.x(), 25);
    drag.Release(Qt::RightButton);
    ExpectPreview(*form, 40, 3);
}

TEST(SettingsForm, PansOnlyAlongAxesLargerThanThePreview) {
    struct Case {
        int32_t width, height;
        QPoint after;
    };
    const Case cases[] = {
        {2000, 1500, {30, 20}},
        {100, 1500, {0, 20}},
        {150, 150, {0, 0}},
        {149, 1500, {0, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        Image img(c.width, c.height, 3);
        auto form = OpenForm(img);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Starts away from the corner where there is room, yet inside the image: a 2000-pixel
        // width starts at 40 and ends at 30 after the drag, while a 100-pixel width starts at
        // min(40, 100 - 100) = 0 and stays there.
        form->SourceRect.moveTo(std::min(40, c.width - form->DestinationRect.width()),
                                std::min(30, c.height - form->DestinationRect.height()));
        const QPoint before = form->SourceRect.topLeft();
        Drag drag{*form};
        drag.Press();
        drag.MoveBy(10, 10);
        drag.Release();
        EXPECT_EQ(form->SourceRect.topLeft(), c.after)
            << "from " << before.x() << ", " << before.y();
    }
}

TEST(SettingsForm, ClosesWithApplyCancelOrTheCloseButton) {
    struct Case {
        const char* how;
        std::function<void(SettingsForm&)> close;
        bool cancelled;
    };
    const Case cases[] = {
        {"Apply", [](SettingsForm& f) { QTest::mouseClick(f.ButtonApply, Qt::LeftButton); }, false},
        {"Cancel", [](SettingsForm& f) { QTest::mouseClick(f.ButtonCancel, Qt::LeftButton); },
         true},
        {"close button",
         [](SettingsForm& f) {
             QTest::keyClick(&f, Qt::Key_Escape);
             EXPECT_TRUE(f.isVisible()) << "Escape is bound to no button";
             f.close();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Image img(40, 30, 3, 0x7FF);
        auto form = OpenForm(img);
        // Has to exist before ShowDialog, which returns only once the form is closed; the function
        // given here runs during that call.
        test::ModalProbe probe([&](QWidget* modal) {
            EXPECT_EQ(modal, form.get());
            // The flag is already set while the dialog is open, and of the three ways to close it
            // only Apply clears it.
            EXPECT_TRUE(form->FilterCancelled);
            form->BrightnessScrollBar->setValue(-7);
            c.close(*form);
        });
        form->ShowDialog();
        EXPECT_TRUE(probe.seen);
        EXPECT_EQ(form->FilterCancelled, c.cancelled);
        // Cancelling does not put the old values back, so whoever opened the dialog has to look at
        // FilterCancelled before using the record.
        EXPECT_EQ(img.record.brightness, -7) << "the record follows the controls either way";
        EXPECT_EQ(img.record.selector, 511);
    }
}

TEST(SettingsForm, ShowsOneChannelInGreyInANarrowerDialog) {
    Image img(200, 100, 1, 292);
    img.record.brightness = 25;
    auto form = OpenForm(img);
    EXPECT_EQ(form->width(), 475);
    // The check boxes begin at x 475, exactly this width, so they lie just outside the visible
    // part but still exist and keep their state.
    EXPECT_GE(form->CheckBoxBrightnessR->x(), form->width()) << "the boxes lie outside";
    EXPECT_GE(form->label4->x() + 1, form->width() - 3);
    EXPECT_TRUE(form->CheckBoxBrightnessR->isChecked());
    EXPECT_FALSE(form->CheckBoxBrightnessB->isChecked());
    EXPECT_EQ(img.record.selector, 292) << "the hidden boxes still carry the selector";
    EXPECT_EQ(form->pFormat, QImage::Format_Indexed8);
    EXPECT_EQ(form->PreviewBitmap.colorCount(), 256);
    // An Indexed8 pixel is an index into the colour table; with grey level i at entry i, an
    // adjusted byte is shown as its own brightness.
    for (int i : {0, 77, 255})
        EXPECT_EQ(form->PreviewBitmap.color(i), qRgb(i, i, i));
    ExpectPreview(*form, 0, 1);  // position 0 is blue, which 292 leaves alone
    // Adds 64 to 292, so the selector is 356 and brightness now reaches position 0.
    form->CheckBoxBrightnessB->setChecked(true);
    ExpectPreview(*form, 25, 1);
}

TEST(SettingsForm, PreviewsOtherChannelCountsInsideTheBitmap) {
    struct Case {
        int32_t channels;
        QImage::Format format;
        int32_t bytes_per_pixel;
    };
    // Two channels leave the third byte of each pixel 0, while five and eight show just their
    // first three positions. Four channels take 32-bit pixels, which lie in memory as blue, green,
    // red and a fourth byte on a little-endian machine.
    const Case cases[] = {
        {2, QImage::Format_BGR888, 3},
        {4, QImage::Format_RGB32, 4},
        {5, QImage::Format_BGR888, 3},
        {8, QImage::Format_BGR888, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        Image img(400, 300, c.channels, 448);
        img.record.brightness = 50;
        auto form = OpenForm(img);
        EXPECT_EQ(form->pFormat, c.format);
        ExpectPreview(*form, 50, c.bytes_per_pixel);
        // The farthest place the view can have: 250 + 150 = 400 and 150 + 150 = 300 are the
        // image's sides, so its last column and row are drawn.
        form->SourceRect.moveTo(250, 150);
        form->RefreshPreview(false);
        ExpectPreview(*form, 0, c.bytes_per_pixel);
        if (c.channels == 4) {
            // The fourth byte of pixel (3, 3). The input has Byte(253, 153, 3) there, 2010 mod 256
            // = 218, so 0xFF shows that the byte is set and not copied.
            EXPECT_EQ(form->PreviewBitmap.constScanLine(3)[4 * 3 + 3], 0xFF) << "drawn opaque";
        }
    }
}

QImage SamplePhoto() {
    QImage photo(BCG_SAMPLE_PHOTO);
    // A QImage is null when its file cannot be loaded; the gradient then takes its place. Both
    // ways give BGR888, blue first, matching the three channels of the record.
    if (!photo.isNull()) return photo.convertToFormat(QImage::Format_BGR888);
    QImage gradient(320, 240, QImage::Format_BGR888);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixelColor(x, y, QColor(x * 255 / 319, y * 255 / 239, (x + y) % 256));
    return gradient;
}

TEST(SettingsForm, SavesWhatTheDialogShows) {
    QImage photo = SamplePhoto();
    filtersettings record{};
    record.width = photo.width();
    record.height = photo.height();
    // Taken from the image and not from width * 3, because scan lines are padded to four bytes:
    // 322 pixels are 966 bytes in a line of 968.
    record.inStride = static_cast<int32_t>(photo.bytesPerLine());
    record.inChannelCount = record.outChannelCount = 3;
    record.inPixelSize = record.outPixelSize = 24;
    // The record only points at these pixels, so photo has to stay alive and unchanged in size
    // while the form is in use.
    record.inData = photo.bits();
    record.brightness = 40;
    record.contrast = 30;
    record.gamma = -20;
    record.selector = 511 - 4;
    SettingsForm form(record.width, record.height, &record);
    form.FilterSetting = &record;
    // Keeps the view inside the image: in the 320 x 240 gradient it starts at (170, 90) instead of
    // (200, 150). The redraw has to follow, since moving the rectangle alone does not change the
    // bitmap.
    form.SourceRect.moveTo(std::min(200, record.width - form.DestinationRect.width()),
                           std::min(150, record.height - form.DestinationRect.height()));
    form.RefreshPreview(true);
    // grab() paints the form without a shown window, so the saved picture does not depend on a
    // window manager.
    const QImage shown = form.grab().toImage();
    EXPECT_EQ(shown.size(), QSize(554, 178));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(70, 130, 180));
    ASSERT_TRUE(shown.save(BCG_DIALOG_PNG)) << BCG_DIALOG_PNG;
}

}  // namespace
}  // namespace Orvanel
