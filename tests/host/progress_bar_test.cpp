#include <bcgfilter/host/progress_bar.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace bcg {
namespace {

std::string Contents(std::FILE* file) {
    // Besides going back to the start, rewind is the repositioning C requires between writing to a
    // stream and reading from it.
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

// The line the bar draws for label at percent.
std::string Bar(const std::string& label, int percent) {
    const int filled = percent * 30 / 100;
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    return "\r\033[K" + label + " [" + std::string(filled, '#') + std::string(30 - filled, '.') +
           "] " + number;
}

// A pace the test sets: the bar's thread draws once more for each Step(), and the test can wait
// until it has, so that what is drawn does not depend on how fast either thread runs.
class StepByStep {
public:
    ProgressBar::Pace Pace() {
        return [this](std::stop_token stop) { Wait(stop); };
    }
    // Waits until the bar's thread has drawn `count` times in all.
    void AwaitDrawings(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return drawings_ >= count; });
    }
    // Lets the bar's thread draw once more.
    void Step() {
        std::lock_guard lock(mutex_);
        ++steps_;
        changed_.notify_all();
    }

private:
    void Wait(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        const int drawing = ++drawings_;
        changed_.notify_all();
        changed_.wait(lock, stop, [&] { return steps_ >= drawing; });
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    int drawings_ = 0, steps_ = 0;
};

// The bar's thread reads the counter another thread raises: each drawing shows the value of its
// moment, and Finish keeps the last state on its own line.
TEST(ProgressBarTest, FollowsTheCounterWhileAnotherThreadRaisesIt) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    int32_t done = 0, total = 1000;
    StepByStep pace;
    {
        ProgressBar bar(out, true, pace.Pace());
        pace.AwaitDrawings(1);  // before any phase: nothing to draw
        bar.Show("run", done, total);
        for (int i = 1; i <= 4; ++i) {
            std::atomic_ref<int32_t>(done).store(i * 250);
            pace.Step();
            pace.AwaitDrawings(i + 1);
        }
        bar.Finish(true);
    }
    const std::string text = Contents(out);
    EXPECT_EQ(text, Bar("run", 0) + Bar("run", 25) + Bar("run", 50) + Bar("run", 75) +
                        Bar("run", 100) + Bar("run", 100) + "\n");
    EXPECT_TRUE(text.ends_with("\r\033[Krun [##############################] 100%\n")) << text;
    EXPECT_NE(text.find("\r\033[Krun [#######.......................]  25%"), std::string::npos);
    EXPECT_NE(text.find("\r\033[Krun [..............................]   0%"), std::string::npos);
    std::fclose(out);
}

TEST(ProgressBarTest, PrintsLinesAboveTheBarAndErasesIt) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    int32_t done = 1, total = 4;
    StepByStep pace;
    {
        ProgressBar bar(out, true, pace.Pace());
        pace.AwaitDrawings(1);
        bar.Show("files", done, total);
        bar.Print("[1/4] a.png -> out/a.png");
        bar.Finish(false);
    }
    const std::string text = Contents(out);
    EXPECT_EQ(text, Bar("files", 25) + "\r\033[K[1/4] a.png -> out/a.png\n" + Bar("files", 25) +
                        "\r\033[K");
    EXPECT_NE(text.find("files [#######.......................]  25%\r\033[K[1/4] a.png -> "
                        "out/a.png\n\r\033[Kfiles [#######"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\r\033[K")) << text;
    std::fclose(out);

    std::FILE* plain = std::tmpfile();
    {
        ProgressBar lines(plain, false);
        lines.Show("files", done, total);
        lines.Print("only this");
        lines.Finish(true);
    }
    EXPECT_EQ(Contents(plain), "only this\n");
    std::fclose(plain);
}

}  // namespace
}  // namespace bcg
