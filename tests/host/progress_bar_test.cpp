#include "host/progress_bar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace FilterSpace {
namespace {

std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

TEST(ProgressBarTest, FollowsTheCounterWhileAnotherThreadRaisesIt) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    int32_t done = 0, total = 1000;
    {
        ProgressBar bar(out, "run", done, total);
        for (int i = 1; i <= 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            std::atomic_ref<int32_t>(done).store(i * 250);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        bar.Finish(true);
    }
    const std::string text = Contents(out);
    EXPECT_TRUE(text.ends_with("\rrun [##############################] 100%\n")) << text;
    EXPECT_NE(text.find("\rrun [#######.......................]  25%"), std::string::npos);
    EXPECT_NE(text.find("\rrun [..............................]   0%"), std::string::npos);
    std::fclose(out);
}

TEST(ProgressBarTest, ErasesItsLineOrDrawsNothing) {
    std::FILE* out = std::tmpfile();
    int32_t done = 5, total = 0;
    ProgressBar(out, "x", done, total).Finish(false);
    const std::string text = Contents(out);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
    ProgressBar silent(nullptr, "x", done, total);
    silent.Finish(true);
    std::fclose(out);
}

}  // namespace
}  // namespace FilterSpace
