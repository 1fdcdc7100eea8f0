/*
 * Checks a text progress bar by letting it write to a temporary file and reading back the raw
 * characters, control codes included. The bar keeps watching the counter given to Show, so it
 * redraws without further calls. Each bar lives in an inner block and is gone before its file is
 * read and closed.
 */
#include "host/progress_bar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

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

TEST(ProgressBarTest, FollowsTheCounterWhileAnotherThreadRaisesIt) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // Declared outside the bar's block because the bar still reads the counter after Show returns.
    int32_t done = 0, total = 1000;
    {
        ProgressBar bar(out, true);
        bar.Show("run", done, total);
        for (int i = 1; i <= 4; ++i) {
            // Each value stands for a quarter of a second, long enough for a redraw to catch it.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            std::atomic_ref<int32_t>(done).store(i * 250);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        bar.Finish(true);
    }
    const std::string text = Contents(out);
    EXPECT_TRUE(text.ends_with("\r\033[Krun [##############################] 100%\n")) << text;
    // A quarter of the 30 cells is 7.5, drawn as 7; the percentage is padded to three places.
    EXPECT_NE(text.find("\r\033[Krun [#######.......................]  25%"), std::string::npos);
    EXPECT_NE(text.find("\r\033[Krun [..............................]   0%"), std::string::npos);
    std::fclose(out);
}

TEST(ProgressBarTest, PrintsLinesAboveTheBarAndErasesIt) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    int32_t done = 1, total = 4;
    {
        ProgressBar bar(out, true);
        bar.Show("files", done, total);
        bar.Print("[1/4] a.png -> out/a.png");
        bar.Finish(false);
    }
    const std::string text = Contents(out);
    EXPECT_NE(text.find("files [#######.......................]  25%\r\033[K[1/4] a.png -> "
                        "out/a.png\n\r\033[Kfiles [#######"),
              std::string::npos)
        << text;
    // Finish(false) leaves an erased line, where Finish(true) above left the full bar and a
    // newline.
    EXPECT_TRUE(text.ends_with("\r\033[K")) << text;
    std::fclose(out);

    std::FILE* plain = std::tmpfile();
    {
        // With false no bar is drawn at all, and even Finish(true) adds nothing to the printed
        // line.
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
