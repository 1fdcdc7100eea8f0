// The dialog any described filter gets, driven as a user drives it: a slider moved, a box
// ticked, Reset, Apply; the values it applies are the ones shown, and its preview is the
// filter's own run over the image, a neighbourhood filter's included.
#include "described_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <random>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/settings/utf8.h>

namespace Orvanel {
namespace {

namespace keys = FilterSpace::keys;

// One application for the whole program, gone before the program's statics are.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "described_form_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

struct Photo {
    int32_t width, height, channels;
    std::vector<uint8_t> bytes;
    PreviewSource Source() const {
        return {width, height, channels, int64_t{width} * channels, bytes.data(), nullptr};
    }
};

Photo RandomPhoto(int32_t w, int32_t h, int32_t n) {
    Photo p{w, h, n, std::vector<uint8_t>(static_cast<size_t>(w) * h * n)};
    std::mt19937 random(3);
    for (auto& b : p.bytes)
        b = static_cast<uint8_t>(random());
    return p;
}

// The filter's run over the whole photo with `values`, as a host runs it.
std::vector<uint8_t> WholeRun(const hostkit::Plugin& plugin, const Photo& photo,
                              const std::vector<int32_t>& values) {
    std::vector<uint8_t> out = photo.bytes;
    FilterSpace::xml_node tree;
    hostkit::AddPinDescription(tree, keys::kInputImage0, photo.width, photo.height,
                               int64_t{photo.width} * photo.channels, photo.channels,
                               photo.bytes.data());
    hostkit::AddPinDescription(tree, keys::kOutputImage0, photo.width, photo.height,
                               int64_t{photo.width} * photo.channels, photo.channels, out.data());
    for (size_t i = 0; i < values.size(); ++i)
        tree.XmlSetChildValueByName(FilterSpace::FromUtf8(plugin.Description()->parameters[i].key),
                                    values[i]);
    plugin.ExecuteFilter(tree);
    return out;
}

// The preview's pixels against the same part of the whole run.
void ExpectPreviewIsTheRun(const DescribedForm& form, const hostkit::Plugin& plugin,
                           const Photo& photo) {
    const std::vector<uint8_t> run = WholeRun(plugin, photo, form.Values());
    const QImage& shown = form.PreviewImage();
    const QRect& r = form.SourceRect();
    ASSERT_EQ(shown.width(), r.width());
    ASSERT_EQ(shown.format(), QImage::Format_BGR888);
    for (int y = 0; y < r.height(); ++y) {
        const uint8_t* want = run.data() + ((r.y() + y) * photo.width + r.x()) * 3;
        ASSERT_EQ(std::memcmp(shown.constScanLine(y), want, static_cast<size_t>(r.width()) * 3), 0)
            << "row " << y;
    }
}

std::vector<int32_t> Defaults(const hostkit::Plugin& plugin) {
    std::vector<int32_t> values;
    for (const auto& p : plugin.Description()->parameters)
        values.push_back(p.defaultValue);
    return values;
}

TEST(DescribedForm, ASliderMovedAndApplied) {
    const hostkit::Plugin levels(LEVELS_PLUGIN, "the tests");
    const Photo photo = RandomPhoto(500, 400, 3);
    DescribedForm form(levels, photo.Source(), Defaults(levels));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Black2 (red's black point) up by two pages of 10 from the keyboard.
    QSlider* black = form.Slider(6);
    ASSERT_NE(black, nullptr);
    black->setFocus();
    QTest::keyClick(black, Qt::Key_PageUp);
    QTest::keyClick(black, Qt::Key_PageUp);
    EXPECT_EQ(form.NumberBox(6)->value(), 20);
    EXPECT_EQ(form.Values()[6], 20);
    ExpectPreviewIsTheRun(form, levels, photo);
    // Panned by the left button: the preview follows, and is still the run.
    const QRect before = form.SourceRect();
    const QPoint centre = form.PreviewLabel()->rect().center();
    QTest::mousePress(form.PreviewLabel(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(form.PreviewLabel(), centre + QPoint(-30, -20));
    QTest::mouseRelease(form.PreviewLabel(), Qt::LeftButton, Qt::NoModifier,
                        centre + QPoint(-30, -20));
    EXPECT_EQ(form.SourceRect().topLeft(), before.topLeft() + QPoint(30, 20));
    ExpectPreviewIsTheRun(form, levels, photo);
    QTest::mouseClick(form.ApplyButton(), Qt::LeftButton);
    EXPECT_FALSE(form.FilterCancelled);
    EXPECT_EQ(form.Values()[6], 20);
}

TEST(DescribedForm, ARefusedSettingDisablesApplyWithTheFiltersReason) {
    const hostkit::Plugin levels(LEVELS_PLUGIN, "the tests");
    const Photo photo = RandomPhoto(200, 100, 3);
    DescribedForm form(levels, photo.Source(), Defaults(levels));
    form.NumberBox(0)->setValue(254);  // Black0 254 with White0 at 100 is refused
    form.NumberBox(1)->setValue(100);
    EXPECT_FALSE(form.ApplyButton()->isEnabled());
    QTest::mouseClick(form.ResetButton(), Qt::LeftButton);
    EXPECT_TRUE(form.ApplyButton()->isEnabled());
    EXPECT_EQ(form.Values(), Defaults(levels));
}

TEST(DescribedForm, SwitchesTickedAndANeighbourhoodPreviewed) {
    const hostkit::Plugin tone(BCGFILTER_PATH, "the tests");
    const Photo photo = RandomPhoto(300, 200, 3);
    DescribedForm toneForm(tone, photo.Source(), {40, 0, 0, 511});
    // The Selector's first switch (brightness on red) off: a box unticked by a click.
    QCheckBox* red = toneForm.CheckBox(3, 0);
    ASSERT_NE(red, nullptr);
    QTest::mouseClick(red, Qt::LeftButton, Qt::NoModifier, QPoint(4, red->height() / 2));
    EXPECT_EQ(toneForm.Values()[3], 511 - 256);
    ExpectPreviewIsTheRun(toneForm, tone, photo);

    const hostkit::Plugin blur(BOX_BLUR_PLUGIN, "the tests");
    DescribedForm blurForm(blur, photo.Source(), {7});
    ExpectPreviewIsTheRun(blurForm, blur, photo);
    blurForm.PanBy(-1000, -1000);  // to the corner, where the edge pixels repeat
    EXPECT_EQ(blurForm.SourceRect().topLeft(), QPoint(0, 0));
    ExpectPreviewIsTheRun(blurForm, blur, photo);
}

}  // namespace
}  // namespace Orvanel
